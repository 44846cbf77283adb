// Captures: the video's sizes, rates and colour as ffprobe reads them, its
// frames against the PNG frames of the same moments, the 60 fps rule, the
// video's unfinished file, and the paletted PNG frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "demo_run.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/virtual/video_export.h"
#include "support/script_run.h"

namespace fs = std::filesystem;

namespace {

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0; }

// What a shell command writes on standard output.
std::string CommandOutput(const std::string& command, const fs::path& scratch) {
  const fs::path out = scratch / "command.out";
  EXPECT_EQ(std::system((command + " >" + Quote(out.string())).c_str()), 0) << command;
  return ReadFile(out);
}

// Decoded frames of a picture file or video as RGB, scaled (nearest
// neighbour) to width x height; `first` and `count` pick video frames.
std::vector<std::string> DecodedFrames(const fs::path& file, const fs::path& scratch, int width, int height,
                                       int first = 0, int count = 1) {
  const std::string pick = "select=between(n\\," + std::to_string(first) + "\\," + std::to_string(first + count - 1) +
                           "),scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=neighbor";
  const std::string bytes = CommandOutput("ffmpeg -v error -i " + Quote(file.string()) + " -vf '" + pick +
                                              "' -vsync passthrough -f rawvideo -pix_fmt rgb24 -",
                                          scratch);
  const size_t frame = size_t(width) * height * 3;
  std::vector<std::string> frames;
  for (size_t at = 0; at + frame <= bytes.size(); at += frame) frames.push_back(bytes.substr(at, frame));
  return frames;
}

double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
    squares += d * d;
  }
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

// A stretch of the run in which every displayed frame differs from the one
// before (the picture warp's closing slide): --start 29.6 lands on
// displayed frame 2072, --max-seconds 31 ends it after frame 2170.
const std::vector<std::string> kStretch = {"--seed", "1", "--no-setup", "--start", "29.6", "--max-seconds", "31"};
constexpr long kStretchFirst = 2072;

DemoRun RenderStretch(const fs::path& video, const std::vector<std::string>& extra, const fs::path& scratch) {
  std::vector<std::string> args = kStretch;
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"--render", video.string()});
  return RunDemo(args, scratch);
}

}  // namespace

// ---- The 60 fps rule -------------------------------------------------------------------

// Output frame k, at k/60 s, shows the newest displayed frame at or before
// it: displayed frame d is on screen from d/70 s.
TEST(VideoRate, EachFrameShowsTheNewestDisplayedFrameAtOrBeforeIt) {
  struct Case {
    int64_t k, displayed;
  } sixty[] = {{0, 0}, {1, 1}, {5, 5}, {6, 7}, {7, 8}, {11, 12}, {12, 14}, {59, 68}, {60, 70}, {61, 71}};
  for (const Case& c : sixty) EXPECT_EQ(DisplayedFrameShownBy(c.k, 60), c.displayed) << "frame " << c.k;
  // One displayed frame in seven is never shown at 60; at 70 each is shown once.
  const int shown_at_60[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0};
  for (int d = 0; d < 14; ++d) {
    EXPECT_EQ(VideoFramesShowing(d, 60), shown_at_60[d]) << "displayed frame " << d;
    EXPECT_EQ(VideoFramesShowing(d, 70), 1);
  }
  // The two procedures agree over a whole run, and the length stays within one frame.
  int64_t k = 0;
  for (int64_t d = 0; d < 5400; ++d)
    for (int i = 0; i < VideoFramesShowing(d, 60); ++i, ++k) ASSERT_EQ(DisplayedFrameShownBy(k, 60), d) << k;
  EXPECT_LT(std::abs(double(k) / 60 - 5400.0 / 70), 1.0 / 60);
}

// ---- The options -------------------------------------------------------------------------

TEST(VideoOptions, SizesRatesAndQualitiesAsGivenOthersRefused) {
  struct Case {
    std::vector<std::string> args;
    int result;  // -1: accepted
    int width, height, fps;
    bool archive;
    const char* named;  // in the refusal
  } cases[] = {
      {{"--render", "v.mp4"}, -1, 640, 400, 70, false, ""},
      {{"--render", "v.mp4", "--video-size", "1600x1200", "--video-fps", "60"}, -1, 1600, 1200, 60, false, ""},
      {{"--render", "v.webm", "--video-size=2880x2160", "--video-quality", "archive"}, -1, 2880, 2160, 70, true, ""},
      {{"--render", "v.mkv", "--video-quality", "web"}, -1, 640, 400, 70, false, ""},
      {{"--render", "v.mp4", "--video-size", "1920x1080"}, 64, 0, 0, 0, false, "640x400, 1600x1200 or 2880x2160"},
      {{"--render", "v.mp4", "--video-size", "1600X1200"}, 64, 0, 0, 0, false, "640x400, 1600x1200 or 2880x2160"},
      {{"--render", "v.mp4", "--video-fps", "50"}, 64, 0, 0, 0, false, "70 or 60"},
      {{"--render", "v.mp4", "--video-fps", "060"}, 64, 0, 0, 0, false, "70 or 60"},
      {{"--render", "v.mp4", "--video-quality", "best"}, 64, 0, 0, 0, false, "'web' or 'archive'"},
      {{"--video-size", "1600x1200", "--wav", "a.wav"}, 64, 0, 0, 0, false, "--video-size goes with --render"},
      {{"--video-fps", "60"}, 64, 0, 0, 0, false, "--video-fps goes with --render"},
  };
  for (const Case& c : cases) {
    Options = HostOptions{};
    std::vector<std::string> words = {"morvademo"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    testing::internal::CaptureStderr();
    int result = ParseHostOptions(int(argv.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(words.back());
    EXPECT_EQ(result, c.result) << err;
    if (c.result < 0) {
      EXPECT_EQ(Options.video_width, c.width);
      EXPECT_EQ(Options.video_height, c.height);
      EXPECT_EQ(Options.video_fps, c.fps);
      EXPECT_EQ(Options.video_archive, c.archive);
    } else {
      EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
  }
  Options = HostOptions{};
}

// ---- The video as ffprobe reads it -------------------------------------------------------

// Every size and rate: square pixels (5:6 at 640x400), the rate asked for,
// a sound stream as long as the picture, and 4:2:0 colour unless an archive.
TEST(VideoRender, EachSizeAndRateAsAskedWithItsSound) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  ScratchDir dir("capture-sizes");
  struct Case {
    const char* file;
    std::vector<std::string> options;
    const char* size;
    const char* sar;
    int fps;
    const char* pixels;
    const char* video_codec;
    const char* sound_codec;
  } cases[] = {
      {"a.mp4", {}, "640,400", "5:6", 70, "yuv420p", "h264", "aac"},
      {"b.mp4", {"--video-fps", "60"}, "640,400", "5:6", 60, "yuv420p", "h264", "aac"},
      {"c.mp4", {"--video-size", "1600x1200"}, "1600,1200", "1:1", 70, "yuv420p", "h264", "aac"},
      {"d.mkv", {"--video-size", "1600x1200", "--video-fps", "60"}, "1600,1200", "1:1", 60, "yuv420p", "h264", "aac"},
      {"e.mp4", {"--video-size", "2880x2160"}, "2880,2160", "1:1", 70, "yuv420p", "h264", "aac"},
      {"f.mkv", {"--video-size", "2880x2160", "--video-fps", "60"}, "2880,2160", "1:1", 60, "yuv420p", "h264", "aac"},
      {"g.webm", {"--video-size", "1600x1200", "--video-fps", "60"}, "1600,1200", "1:1", 60, "yuv420p", "vp9", "opus"},
      {"h.mkv", {"--video-size", "1600x1200", "--video-quality", "archive"}, "1600,1200", "1:1", 70, "yuv444p", "h264",
       "aac"},
      // WebM keeps the aspect as a display size in whole pixels: 533x400.
      {"i.webm", {"--video-quality", "archive"}, "640,400", "533:640", 70, "yuv444p", "vp9", "opus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path video = dir.path / c.file;
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--max-seconds", "30"});  // 29 displayed frames suffice here
    DemoRun run = RenderStretch(video, options, dir.path);
    ASSERT_EQ(run.exit_code, 75) << run.err;  // the bound, with the outputs finished
    const std::string v = CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate,pix_fmt,"
                                        "nb_read_frames -of csv=p=0 " + Quote(video.string()),
                                        dir.path);
    const long frames = c.fps == 70 ? 29 : 25;  // ceil(29 x 60 / 70)
    EXPECT_EQ(v, std::string(c.video_codec) + "," + c.size + "," + c.sar + "," + c.pixels + "," +
                     std::to_string(c.fps) + "/1," + std::to_string(frames) + "\n");
    const std::string a = CommandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                        "stream=codec_name,sample_rate,channels -of csv=p=0 " + Quote(video.string()),
                                        dir.path);
    EXPECT_EQ(a, std::string(c.sound_codec) + "," + (std::string(c.sound_codec) == "opus" ? "48000" : "44100") + ",2\n");
    // The sound lasts as long as the picture, within one frame and the codec's padding.
    const std::string lengths = CommandOutput("ffprobe -v error -show_entries packet=stream_index,pts_time,duration_time "
                                              "-of csv=p=0 " + Quote(video.string()),
                                              dir.path);
    std::map<int, double> start, end;
    std::istringstream in(lengths);
    for (std::string line; std::getline(in, line);) {
      int stream = 0;
      double pts = 0, duration = 0;
      if (std::sscanf(line.c_str(), "%d,%lf,%lf", &stream, &pts, &duration) != 3) continue;
      start[stream] = start.count(stream) ? std::min(start[stream], pts) : pts;
      end[stream] = std::max(end[stream], pts + duration);
    }
    EXPECT_NEAR(end[0] - start[0], 29.0 / 70, 1.0 / 60);
    EXPECT_NEAR(end[1] - start[1], 29.0 / 70, 0.03);
    EXPECT_FALSE(fs::exists(video.string() + ".part"));
  }
}

// One frame of the 1600x1200 video is the PNG frame of the same moment, each
// pixel a 5x6 block, within the codec's loss.
TEST(VideoRender, A1600x1200FrameIsThePngFrameScaledFiveBySix) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  ScratchDir dir("capture-psnr");
  const fs::path video = dir.path / "v.mkv";
  DemoRun run = RenderStretch(video, {"--video-size", "1600x1200", "--png-frames", "2100,2150", "--png-dir",
                                      dir.path.string()},
                              dir.path);
  ASSERT_EQ(run.exit_code, 75) << run.err;
  for (long r : {2100L, 2150L}) {
    SCOPED_TRACE(r);
    const std::string png = DecodedFrames(dir.path / ("frame-" + std::to_string(r) + ".png"), dir.path, 1600, 1200)[0];
    const std::vector<std::string> at = DecodedFrames(video, dir.path, 1600, 1200, int(r - kStretchFirst) - 1, 3);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GE(Psnr(at[1], png), 36.0);
    // Its neighbours show other pictures, so the match is this moment's.
    EXPECT_GT(Psnr(at[1], png), Psnr(at[0], png) + 3);
    EXPECT_GT(Psnr(at[1], png), Psnr(at[2], png) + 3);
  }
}

// At 60 fps, on a stretch where every displayed frame differs: each video
// frame is nearest to the displayed frame the rule picks, of all in reach.
TEST(VideoRender, At60EachFrameIsTheDisplayedFrameTheRulePicks) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  ScratchDir dir("capture-sixty");
  const long first = 2074, last = 2155;  // every one differs from the one before
  std::string list;
  for (long r = first; r <= last; ++r) list += (list.empty() ? "" : ",") + std::to_string(r);
  const fs::path video = dir.path / "v.mp4";
  DemoRun run = RenderStretch(video, {"--video-fps", "60", "--png-frames", list, "--png-dir", dir.path.string()},
                              dir.path);
  ASSERT_EQ(run.exit_code, 75) << run.err;
  std::map<long, std::string> shown;
  for (long r = first; r <= last; ++r)
    shown[r] = DecodedFrames(dir.path / ("frame-" + std::to_string(r) + ".png"), dir.path, 320, 200)[0];
  const std::vector<std::string> frames = DecodedFrames(video, dir.path, 320, 200, 0, 85);
  ASSERT_EQ(frames.size(), 85u);
  int checked = 0;
  for (int k = 0; k < 85; ++k) {
    const long r = kStretchFirst + DisplayedFrameShownBy(k, 60);
    if (r - 1 < first || r + 1 > last) continue;
    SCOPED_TRACE("video frame " + std::to_string(k) + ", displayed frame " + std::to_string(r));
    const double here = Psnr(frames[size_t(k)], shown[r]);
    EXPECT_GE(here, 25.0);
    EXPECT_GT(here, Psnr(frames[size_t(k)], shown[r - 1]));
    EXPECT_GT(here, Psnr(frames[size_t(k)], shown[r + 1]));
    ++checked;
  }
  EXPECT_GE(checked, 60);
}

// ---- The unfinished file -----------------------------------------------------------------

// Whatever stands under the unfinished video's usual name was not made by
// this run: the video is made under another name beside it, and it stays as
// it was. An ffmpeg that fails leaves no file, and the run says so with 74.
TEST(VideoRender, KeepsWhatItDidNotMakeAndLeavesNothingOnFailure) {
  ScratchDir dir("capture-part");
  const fs::path out = dir.path / "out";
  fs::create_directories(out);
  const std::string works =
      StandInFfmpeg(dir.path / "works", "for a; do last=$a; done\ncat >/dev/null; echo video > \"$last\"\n");
  const std::string fails = StandInFfmpeg(dir.path / "fails", "exit 1\n");
  auto render = [&](const std::string& ffmpeg, const fs::path& video) {
    const fs::path err = dir.path / "err.txt";
    const std::string cmd = ffmpeg + Quote(DEMO_BINARY) +
                            " --seed 1 --no-setup --scenes none --pace none --render " + Quote(video.string()) +
                            " </dev/null >/dev/null 2>" + Quote(err.string());
    int status = std::system(cmd.c_str());
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err));
  };
  const fs::path in_dir = out / "a.mp4", in_file = out / "b.mkv", through_link = out / "c.webm";
  fs::create_directories(in_dir.string() + ".part");
  std::ofstream(in_dir.string() + ".part/keep") << "mine\n";
  std::ofstream(in_file.string() + ".part") << "an older run's\n";
  fs::create_symlink(dir.path / "elsewhere", through_link.string() + ".part");
  for (const fs::path& video : {in_dir, in_file, through_link}) {
    SCOPED_TRACE(video.filename().string());
    auto [code, err] = render(works, video);
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(ReadFile(video), "video\n");
  }
  EXPECT_EQ(ReadFile(in_dir.string() + ".part/keep"), "mine\n");
  EXPECT_EQ(ReadFile(in_file.string() + ".part"), "an older run's\n");
  EXPECT_TRUE(fs::is_symlink(through_link.string() + ".part"));
  EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
  // The three videos and the three things in the way, no temporary left.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 6) << "a temporary file was left";

  const fs::path failed = out / "d.mp4";
  auto [code, err] = render(fails, failed);
  EXPECT_EQ(code, 74) << err;
  EXPECT_NE(err.find("ffmpeg could not write the video"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(failed));
  EXPECT_FALSE(fs::exists(failed.string() + ".part"));
}

// ---- Paletted PNG frames -----------------------------------------------------------------

// A PNG frame is 8-bit paletted with the frame's own colours (256 from the
// DAC, or the text screen's 16), and decodes to the RGB the screen shows.
TEST(PngFrames, PalettedWithTheFramesColoursDecodeToTheScreensRgb) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  ScratchDir dir("capture-png");
  std::mt19937 random(7);
  for (bool graphics : {true, false}) {
    SCOPED_TRACE(graphics ? "graphics" : "text");
    Pc.graphics_mode = graphics;
    for (int i = 0; i < 64000; ++i) Pc.video[i] = uint8_t(random());
    for (int i = 0; i < 768; ++i) Pc.dac[i] = uint8_t(random() & 63);
    for (int i = 0; i < kTextCells; ++i) {
      Pc.text_char[i] = uint8_t(random());
      Pc.text_attr[i] = uint8_t(random());
    }
    IndexedImage indexed;
    ComposeScreenIndexed(indexed);
    ScreenImage rgb;
    ComposeScreen(rgb);
    const fs::path png = dir.path / (graphics ? "g.png" : "t.png");
    ASSERT_TRUE(WriteIndexedPng(png.string().c_str(), indexed));
    const std::string bytes = ReadFile(png);
    ASSERT_GT(bytes.size(), 41u);
    EXPECT_EQ(bytes[24], 8);  // bit depth
    EXPECT_EQ(bytes[25], 3);  // colour type: paletted
    const size_t plte = bytes.find("PLTE");
    ASSERT_NE(plte, std::string::npos);
    const uint32_t entries = (uint32_t(uint8_t(bytes[plte - 2])) << 8 | uint8_t(bytes[plte - 1])) / 3;
    EXPECT_EQ(entries, graphics ? 256u : 16u);
    const std::string decoded = DecodedFrames(png, dir.path, rgb.width, rgb.height)[0];
    EXPECT_EQ(decoded, std::string(rgb.rgb.begin(), rgb.rgb.end()));
  }
}
