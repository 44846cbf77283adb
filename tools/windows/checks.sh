# What the Wine checks share (sourced by wine-test.sh and product-test.sh,
# from the top of the tree, with $work the run's own directory): the
# clean-up at exit, and one check's result with the counts the summary
# line gives.
cleanup() {
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: one result
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "   ok    $name"
  else
    failed=$((failed + 1))
    echo "   FAIL  $name"
  fi
}
