// The host's command line. The demo itself takes no arguments; these choose
// the host (live or virtual clock), its outputs and its test hooks.
#include "platform/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Turns the command line into the one global Options record that the rest of the program reads.
// ParseHostOptions walks the arguments from left to right, has the small checkers judge the text
// of numbers and lists, and tests combinations once the walk is over. The program entry calls it
// before it looks for the data directory or picks a host, and ends with its result unless that is
// negative. Scene and frame lists are checked here but stay text; SceneSelected searches the
// stored scene list at each call. The usage text is data too, since HostOptionListed searches it.
HostOptions Options;

// The usage text after its first line, "usage: morvademo [options]".
static const char kUsage[] =
    "  --data DIR            read the data files from DIR\n"
    "  --no-setup            skip the sound set-up dialogue\n"
    "  --fullscreen          start in full screen (F11 or Alt+Enter toggles)\n"
    "  --scale N             window size as N times 320x240 (at most the screen)\n"
    "  --present vsync|timer the window shows the newest frame at each display\n"
    "                        refresh (default vsync), or on the 70 Hz timer\n"
    "  --look sharp|crt      the picture crisp (default) or as a VGA monitor showed\n"
    "                        it: 400 scanlines, an aperture mask, some glow (C)\n"
    "  --scaling sharp|integer  whole factors with blended seams to fill the\n"
    "                        window (default), or whole factors only, with borders\n"
    "  --av-offset MS        the picture MS milliseconds later than the sound is\n"
    "                        heard (negative: earlier), -1000..1000 ([ and ])\n"
    "  --frame-log FILE      virtual clock: one line per displayed frame\n"
    "  --wav FILE            virtual clock: the music as heard, 44100 Hz stereo\n"
    "  --render FILE         virtual clock: a video (.mp4, .mkv, .webm) via ffmpeg\n"
    "  --video-size WxH      the video's picture: 640x400 (default, shown at 4:3),\n"
    "                        1600x1200 or 2880x2160 (square pixels)\n"
    "  --video-fps 70|60     the video's frame rate (default 70, the display's own)\n"
    "  --video-quality Q     web (default: 4:2:0 colour, as every player plays)\n"
    "                        or archive (colour at full resolution, 4:4:4)\n"
    "  --png-frames R,R,...  virtual clock: those displayed frames as PNG\n"
    "  --png-dir DIR         where --png-frames writes frame-R.png (default .)\n"
    "  --seed N              seed for the pseudo-random generator\n"
    "  --hold-esc A-B        virtual clock: Esc held during displayed frames A..B\n"
    "  --pace period|none    pacing of the unpaced loops (default period)\n"
    "  --scenes LIST         run only these scenes: title, wobble, tunnel1, mask,\n"
    "                        tunnel2, torus, light (comma-separated), or none\n"
    "  --max-seconds N       virtual clock: stop a run still going after N seconds\n"
    "                        of demo time (default 1800)\n"
    "  --start SECONDS|SCENE begin at that moment of the demo, or at the first\n"
    "                        picture of that scene (a name above, or closing)\n"
    "  --help, --version     this text, the version\n";

// What --help adds: where the outputs go and how the program ends.
static const char kOutputsAndExitCodes[] =
    "\n"
    "Outputs are whole or absent: each output file is written as FILE.part and\n"
    "renamed when it is finished. A failed run (73, 74, 203) leaves the files it\n"
    "would have replaced as they were; a run stopped by a signal keeps a frame log\n"
    "of whole lines and a WAV whose sizes match its samples (a video cut short is\n"
    "removed). Pipes and devices are streamed (a WAV there with the largest sizes).\n"
    "PNG frames past the end of the run are named on standard error, not written.\n"
    "\n"
    "exit codes:\n"
    "  0    the run finished (or the window was closed)\n"
    "  1    the sound kit stopped (\"Sound Error: ...\")\n"
    "  2    a data file cannot be opened (missing, unreadable, not a regular file)\n"
    "  64   a bad option or value, two outputs on one file, or one on a data file\n"
    "       or on the file standard error goes to\n"
    "  66   the data directory cannot be used, or the current directory cannot be\n"
    "       named for a relative output\n"
    "  69   --render without the ffmpeg program, or no display for the window\n"
    "  71   the back key could not restart the program\n"
    "  73   an output cannot be created\n"
    "  74   an output cannot be written in full (or the WAV reached its largest size)\n"
    "  75   the virtual run passed --max-seconds before the demo ended\n"
    "  100  a data file is too short or malformed (\"Runtime error 100\")\n"
    "  203  out of memory (\"Runtime error 203\")\n"
    "  129  stopped by SIGHUP (the terminal went away)\n"
    "  130  stopped by SIGINT (Ctrl+C in the terminal or in the window)\n"
    "  131  stopped by SIGQUIT (Ctrl+\\)\n"
    "  138, 140  stopped by SIGUSR1, SIGUSR2\n"
    "  141  stopped by SIGPIPE (the reader of an output went away)\n"
    "  142  stopped by SIGALRM\n"
    "  143  stopped by SIGTERM\n"
    "  152  stopped by SIGXCPU (a CPU time limit)\n"
    "A signal before the program takes its signals (while it loads) ends it with\n"
    "128 + the signal's number and no line.\n";

// The keys of the window, for --help.
static const char kKeys[] =
    "\nkeys in the window:\n"
    "  Space, Pause          pause; again to go on (the music and the picture together)\n"
    "  PageDown, N           the next scene (on the closing picture: the end)\n"
    "  PageUp, B             back to the start of this scene, or of the one before\n"
    "                        when this one began less than 3 seconds ago\n"
    "  + and -               volume up and down by 3 dB (the sound heard, never a file)\n"
    "  M                     mute on and off\n"
    "  C                     the CRT look on and off\n"
    "  [ and ]               the A/V offset 10 ms down and up\n"
    "  H, F1                 these keys over the picture, until the next key\n"
    "  Esc (held)            ends the scene on screen early, as on the original\n"
    "                        (not on the title or the closing picture)\n"
    "  F11, Alt+Enter        full screen on and off\n"
    "  F12                   screenshot where the program was started, or in\n"
    "                        Pictures/morvademo from home, / or a read-only folder\n"
    "  closing the window    ends the run; Ctrl+C in the window or the terminal too (130)\n";

// The stream is a parameter because --help prints to standard output and a bad option to standard
// error.
static void PrintUsage(std::FILE* to) { std::fprintf(to, "usage: %s [options]\n%s", kProgramName, kUsage); }

// Returns the exit code so that a check can end the parse with "return Bad(...)". Options may be
// half filled by then, which does no harm because the program entry stops on this result.
static int Bad(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
  PrintUsage(stderr);
  return kExitBadOption;
}

// --help and --version: 0 once the text is out, 74 with a line when
// standard output cannot take it (a full disk, /dev/full).
static int Printed(const char* what) {
  // The flush comes first: buffered text meets a full disk only when it is really written. ferror
  // then catches a failure from an earlier write that the flush alone would not report.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write %s to standard output: %s\n", kProgramName, what, std::strerror(errno));
  return kExitCannotFinish;
}

// Takes decimal digits only: a sign, a space or an empty text fails, and out is then left as it
// was. The callers depend on max being at least 9, as a smaller one would wrap in the subtraction
// below; the smallest they pass is 16.
static bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Tests the limit before multiplying, so v cannot overflow. With max 16 and v = 1, the digit 6
    // gives (16 - 6) / 10 = 1 and passes as 16; the digit 7 gives 9 / 10 = 0 and is refused.
    if (v > (max - uint64_t(c - '0')) / 10) return false;
    v = v * 10 + uint64_t(c - '0');
  }
  out = v;
  return true;
}

// "none" counts only when it stands alone. Names may repeat and come in any order; an empty name,
// as in "title,,mask" or after a trailing comma, is refused because it matches nothing in the
// table.
static bool ValidSceneList(std::string_view list) {
  // A name added here also has to go into the usage text and the messages for --scenes and
  // --start, which spell the list out again.
  static constexpr std::string_view kNames[] = {"title", "wobble", "tunnel1", "mask",
                                                "tunnel2", "torus", "light"};
  if (list == "none") return true;  // the driver's own steps only
  if (list.empty()) return false;
  while (true) {
    size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    bool known = false;
    for (auto n : kNames) known = known || n == name;
    if (!known) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// A moment of the demo in seconds, with at most three decimals, as the
// displayed frame on screen then: frame R shows from R / 70 s.
static bool ParseSeconds(std::string_view text, int64_t& frame) {
  // Whole seconds and decimals are parsed as separate integers, so no floating-point rounding can
  // shift the frame. "42." and ".5" are both refused, since each side of a dot needs a digit.
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view part = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  uint64_t seconds = 0, fraction = 0;
  if (!ParseUnsigned(whole, 1000000, seconds)) return false;
  if (dot != std::string_view::npos && (part.empty() || part.size() > 3 || !ParseUnsigned(part, 999, fraction)))
    return false;
  // Pads the decimals to thousandths: "5" becomes 500 and "25" becomes 250. Without a dot the
  // fraction is 0 and stays 0.
  for (size_t i = part.size(); i < 3; ++i) fraction *= 10;
  // Rounds down to the frame already on screen: 42.5 gives 42500 * 70 / 1000 = 2975, and 0.014
  // gives 0 because frame 1 starts a little later. The cap of 1000000 seconds keeps the product
  // far inside 64 bits.
  frame = int64_t((seconds * 1000 + fraction) * 70 / 1000);
  return true;
}

// Frames count from 1, so 0 is refused. Order and repeats are not checked, and the caller stores
// the text as it was given.
static bool ValidFrameList(std::string_view list) {
  if (list.empty()) return false;
  while (true) {
    size_t comma = list.find(',');
    uint64_t r;
    if (!ParseUnsigned(list.substr(0, comma), 1u << 30, r) || r == 0) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// Returns -1 when the run should go on, otherwise the exit code to end with. The first bad
// argument ends the parse, and a later use of the same option replaces the earlier value.
int ParseHostOptions(int argc, char** argv) {
  Options.args.assign(argv + 1, argv + argc);
  const char* video_option = nullptr;  // the last --video-* option given
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    size_t eq = arg.find('=');
    // Without an '=' the position is npos and the flag is the whole argument. The split is at the
    // first '=', so "--wav=a=b.wav" names the file a=b.wav.
    std::string_view flag = arg.substr(0, eq);
    bool inline_value = eq != std::string_view::npos && arg.starts_with("--");
    // Takes the value after '=' or else the next argument, moving i so that the loop does not read
    // it again as an option. The next argument is taken even when it starts with a dash, which
    // "--av-offset -20" needs.
    auto needs_value = [&](std::string& into) -> bool {
      if (inline_value) {
        into = std::string(arg.substr(eq + 1));
        return true;
      }
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    auto no_value = [&]() { return !inline_value; };

    // Help and version end the parse on the spot: arguments after them are not looked at, while a
    // mistake before them is still reported.
    if (flag == "--help" || flag == "-h") {
      if (!no_value()) return Bad("--help takes no value");
      PrintUsage(stdout);
      std::fputs(kKeys, stdout);
      std::fputs(kOutputsAndExitCodes, stdout);
      return Printed("the help text");
    }
    if (flag == "--version") {
      if (!no_value()) return Bad("--version takes no value");
      std::printf("%s %s\n", kProgramName, DEMO_VERSION);
      return Printed("the version");
    }
    if (flag == "--no-setup" || flag == "--fullscreen") {
      if (!no_value()) return Bad(std::string(flag) + " takes no value");
      (flag == "--no-setup" ? Options.no_setup : Options.fullscreen) = true;
      continue;
    }
    // An option with a value needs an entry here and a branch in the chain below. Without the
    // entry it is unknown; with the entry but no branch it would be accepted and do nothing.
    static constexpr std::string_view kValued[] = {
        "--data", "--scale", "--frame-log", "--wav",      "--render", "--png-frames",
        "--png-dir", "--seed", "--hold-esc", "--pace", "--scenes", "--max-seconds",
        "--start", "--video-size", "--video-fps", "--video-quality", "--present", "--look", "--scaling",
        "--av-offset"};
    bool valued = false;
    for (auto v : kValued) valued = valued || v == flag;
    if (!valued) return Bad("unknown option '" + std::string(arg) + "'");
    if (!needs_value(value)) return Bad(std::string(flag) + " needs a value");
    // Catches "--wav=". An empty string in Options means the option was not given, so storing it
    // would silently drop the request.
    if (value.empty()) return Bad(std::string(flag) + " needs a value");

    if (flag == "--data") {
      Options.data_dir = value;
    } else if (flag == "--scale") {
      uint64_t n;
      // n is set only when ParseUnsigned succeeds, so the call has to stand before the test for 0;
      // the same holds for the numbers further down.
      if (!ParseUnsigned(value, 16, n) || n == 0) return Bad("--scale wants a number from 1 to 16");
      Options.scale = int(n);
    } else if (flag == "--frame-log") {
      Options.frame_log = value;
    } else if (flag == "--wav") {
      Options.wav = value;
    } else if (flag == "--render") {
      std::string_view v = value;
      // The test is on the exact lower-case ending, so "demo.MP4" is refused.
      if (!(v.ends_with(".mp4") || v.ends_with(".mkv") || v.ends_with(".webm")))
        return Bad("--render wants a file ending in .mp4, .mkv or .webm");
      Options.render = value;
    } else if (flag == "--video-size") {
      // Width and height come from one row, so they cannot be set apart from each other. The
      // message below and the usage text repeat these sizes.
      static constexpr struct {
        const char* name;
        int width, height;
      } kSizes[] = {{"640x400", 640, 400}, {"1600x1200", 1600, 1200}, {"2880x2160", 2880, 2160}};
      bool known = false;
      for (const auto& size : kSizes) {
        if (value != size.name) continue;
        known = true;
        Options.video_width = size.width;
        Options.video_height = size.height;
      }
      if (!known) return Bad("--video-size wants 640x400, 1600x1200 or 2880x2160");
      // Remembered because --render may still follow; the check after the loop needs a name for
      // its message.
      video_option = "--video-size";
    } else if (flag == "--video-fps") {
      if (value != "70" && value != "60") return Bad("--video-fps wants 70 or 60");
      Options.video_fps = value == "70" ? 70 : 60;
      video_option = "--video-fps";
    } else if (flag == "--video-quality") {
      if (value != "web" && value != "archive") return Bad("--video-quality wants 'web' or 'archive'");
      Options.video_archive = value == "archive";
      video_option = "--video-quality";
    } else if (flag == "--png-frames") {
      if (!ValidFrameList(value)) return Bad("--png-frames wants frame numbers 1, 2, ... separated by commas");
      Options.png_frames = value;
    } else if (flag == "--png-dir") {
      Options.png_dir = value;
    } else if (flag == "--seed") {
      uint64_t n;
      if (!ParseUnsigned(value, 0xFFFFFFFFu, n)) return Bad("--seed wants a number from 0 to 4294967295");
      // A flag of its own is needed because 0 is a valid seed; TimeOfDayHundredths looks at the
      // flag, not at the number.
      Options.seed_given = true;
      Options.seed = uint32_t(n);
    } else if (flag == "--hold-esc") {
      size_t dash = value.find('-');
      uint64_t a, b;
      // The order of the tests matters: a missing dash must be caught before dash + 1 is used, and
      // a and b are compared only after both are parsed. "5-5" is a single frame and passes; "-5"
      // fails because nothing stands before the dash.
      if (dash == std::string::npos || !ParseUnsigned(std::string_view(value).substr(0, dash), 1u << 30, a) ||
          !ParseUnsigned(std::string_view(value).substr(dash + 1), 1u << 30, b) || a > b)
        return Bad("--hold-esc wants A-B, displayed frames with A <= B");
      Options.hold_esc = true;
      Options.hold_esc_from = int64_t(a);
      Options.hold_esc_to = int64_t(b);
    } else if (flag == "--pace") {
      if (value == "period") Options.pace_period = true;
      else if (value == "none") Options.pace_period = false;
      else return Bad("--pace wants 'period' or 'none'");
    } else if (flag == "--scenes") {
      if (!ValidSceneList(value))
        return Bad("--scenes wants names from title, wobble, tunnel1, mask, tunnel2, torus, light");
      Options.scenes_given = true;
      Options.scenes = value;
    } else if (flag == "--max-seconds") {
      uint64_t n;
      if (!ParseUnsigned(value, 0x7FFFFFFFu, n) || n == 0)
        return Bad("--max-seconds wants a number of seconds from 1 to 2147483647");
      // Records that the option was typed, which the check after the loop could not tell from the
      // number alone.
      Options.max_seconds_given = true;
      Options.max_seconds = int64_t(n);
    } else if (flag == "--present" || flag == "--look" || flag == "--scaling") {
      // The window's presentation: two words each, the first the default.
      std::string_view first = flag == "--present" ? "vsync" : "sharp";
      std::string_view second = flag == "--present" ? "timer" : flag == "--look" ? "crt" : "integer";
      if (value != first && value != second)
        return Bad(std::string(flag) + " wants '" + std::string(first) + "' or '" + std::string(second) + "'");
      // Set both ways, so a later "--present vsync" undoes an earlier "--present timer".
      bool on = value == second;
      (flag == "--present" ? Options.present_timer : flag == "--look" ? Options.look_crt : Options.integer_scaling) = on;
    } else if (flag == "--av-offset") {
      // The sign is taken off here because ParseUnsigned accepts digits only. "-20" is parsed as
      // 20 and negated; "+20", "--20" and a lone "-" are refused.
      bool negative = value[0] == '-';
      uint64_t n;
      if (!ParseUnsigned(std::string_view(value).substr(negative ? 1 : 0), 1000, n))
        return Bad("--av-offset wants milliseconds from -1000 to 1000");
      Options.av_offset_ms = negative ? -int(n) : int(n);
    } else if (flag == "--start") {
      // Clears both forms first, so the last --start wins alone: "--start torus --start 42" leaves
      // frame 2940 and no scene.
      Options.start_frame = -1;
      Options.start_scene.clear();
      // ValidSceneList also accepts "none" and comma lists, which are no single starting point, so
      // both are shut out here. "closing" is tested by itself because it is a place to start but
      // not a scene that --scenes can choose. Whatever is left must be a time.
      if (value == "closing" || (value != "none" && ValidSceneList(value) && value.find(',') == std::string::npos))
        Options.start_scene = value;
      else if (!ParseSeconds(value, Options.start_frame))
        return Bad("--start wants seconds (such as 42 or 42.5) or a scene: title, wobble, tunnel1, mask, "
                   "tunnel2, torus, light, closing");
    }
  }
  // The checks from here on compare options with each other and so wait until the loop is done;
  // that way the order on the command line does not matter. This one compares with the default "."
  // and has to run before the program entry makes the path absolute.
  if (Options.png_frames.empty() && Options.png_dir != ".") return Bad("--png-dir goes with --png-frames");
  if (video_option && Options.render.empty()) return Bad(std::string(video_option) + " goes with --render");
  // A scene the run leaves out has no first picture to begin at.
  if (!Options.start_scene.empty() && Options.start_scene != "closing" && !SceneSelected(Options.start_scene))
    return Bad("--start " + Options.start_scene + " names a scene that --scenes " + Options.scenes + " leaves out");
  if (Options.hold_esc && !Options.virtual_clock()) return Bad("--hold-esc needs the virtual clock (--frame-log, --wav, --render or --png-frames)");
  if (Options.max_seconds_given && !Options.virtual_clock())
    return Bad("--max-seconds needs the virtual clock (--frame-log, --wav, --render or --png-frames)");
  return -1;
}

// Compares whole names, so "tunnel" does not match "tunnel1". With the list "none" no scene name
// matches and each scene is left out. The --start check calls this only after the loop, when
// --scenes has been read wherever it stood.
bool SceneSelected(std::string_view name) {
  if (!Options.scenes_given) return true;
  std::string_view list = Options.scenes;
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Looks for the flag as a whole entry in the usage text, so the layout of that text matters: an
// entry follows two spaces or a comma and a space. "--video" is not found, because the character
// after it in "--video-size" is a dash.
bool HostOptionListed(std::string_view flag) {
  std::string_view usage = kUsage;
  for (size_t at = usage.find(flag); !flag.empty() && at != std::string_view::npos; at = usage.find(flag, at + 1)) {
    // Keeps out mentions inside a description, such as "where --png-frames writes", which have one
    // space before them. The search then goes on from the next character.
    bool starts = at >= 2 && (usage.substr(at - 2, 2) == "  " || usage.substr(at - 2, 2) == ", ");
    char next = at + flag.size() < usage.size() ? usage[at + flag.size()] : '\n';
    if (starts && (next == ' ' || next == ',' || next == '\n')) return true;
  }
  return false;
}
