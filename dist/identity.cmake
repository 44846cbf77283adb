# Who publishes morvademo and where it lives: every package, the metainfo,
# the Windows programs' version details and the installer's Apps & features
# entry take these names from here. To publish, set MORVADEMO_DOMAIN to the
# project's own domain (and the publisher's name if it is not this one); the
# home page, the AppStream id, the maintainer's address and the help link
# follow from it. The names below are placeholders (README: "Identity").
set(MORVADEMO_DOMAIN "morvademo.example.org")
set(MORVADEMO_PUBLISHER "The morvademo authors")
set(MORVADEMO_COPYRIGHT_YEAR 2026)

set(MORVADEMO_HOMEPAGE "https://${MORVADEMO_DOMAIN}")
set(MORVADEMO_HELP_URL "${MORVADEMO_HOMEPAGE}")
set(MORVADEMO_MAINTAINER "${MORVADEMO_PUBLISHER} <maintainer@${MORVADEMO_DOMAIN}>")
set(MORVADEMO_COPYRIGHT "Copyright (c) ${MORVADEMO_COPYRIGHT_YEAR} ${MORVADEMO_PUBLISHER}, MIT licence")
# The AppStream id: the domain's labels reversed (org.example.morvademo),
# ending in the program's name.
string(REPLACE "." ";" _identity_labels "${MORVADEMO_DOMAIN}")
list(REVERSE _identity_labels)
list(JOIN _identity_labels "." MORVADEMO_APPID)
if(NOT MORVADEMO_APPID MATCHES "\\.morvademo$")
  string(APPEND MORVADEMO_APPID ".morvademo")
endif()
