// Handing a picture to the desktop's opener, started without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/platform/gallery/DesktopShareSheet.h"
#include "engine/platform/gallery/DesktopUrlOpener.h"
#include "tests/engine/gallery/GalleryTestUtil.h"

namespace {

namespace fs = std::filesystem;
using gallerytest::ReadFile;
using gallerytest::TempHome;

// An opener that writes each argument it gets on its own line.
fs::path MakeRecordingOpener(const TempHome& home, const std::string& name = "xdg-open") {
    fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    fs::path script = bin / name;
    // The script writes the argument count first and then the arguments, into args.txt beside
    // itself. A result of "1", a line break and the path therefore proves that the path arrived
    // whole, spaces included. The file is made executable afterwards because the opener search
    // skips files that are not.
    home.Write("bin/" + name,
               "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

// The result is collected by reference, so the sheet has to answer before ShareFile returns; the
// check on called confirms it.
eng::ShareResult Share(eng::DesktopShareSheet& sheet, const std::string& path) {
    eng::ShareResult got;
    bool called = false;
    sheet.ShareFile(path, "look", [&](const eng::ShareResult& r) {
        got = r;
        called = true;
    });
    EXPECT_TRUE(called);
    return got;
}

TEST(DesktopShareSheet, HandsTheFileToTheOpenerAsOneArgument) {
    TempHome home;
    MakeRecordingOpener(home);
    // Set only in the fake environment, so the opener is looked up in this folder and not among
    // the programs installed on the machine.
    home.vars["PATH"] = (home.path() / "bin").string();
    // Every character a shell would act on.
    std::string tricky = "pic $(touch pwned) `touch pwned2`; touch pwned3 | x & 'q\".png";
    home.Write(tricky, "png");
    eng::DesktopShareSheet sheet({.opener = "xdg-open", .env = home.Env()});
    auto r = Share(sheet, (home.path() / tricky).string());
    // The opener runs on its own, so args.txt can be relied on only after this wait.
    sheet.WaitForOpeners();
    ASSERT_EQ(r.status, eng::ShareStatus::Opened) << r.error;
    EXPECT_EQ(ReadFile(home.path() / "bin" / "args.txt"),
              "1\n" + (home.path() / tricky).string() + "\n");
    for (const char* f : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(fs::exists(home.path() / f)) << f;
}

TEST(DesktopUrlOpener, HandsAWebAddressToTheOpenerAsOneArgumentAndNothingElse) {
    TempHome home;
    MakeRecordingOpener(home);
    home.vars["PATH"] = (home.path() / "bin").string();
    eng::DesktopUrlOpener opener({.opener = "xdg-open", .env = home.Env()});
    // The semicolon, ampersand, command substitution and backticks would split or run under a
    // shell; the recorded argument must match the address character for character.
    const std::string url = "https://example.org/terms?a=1;touch&b=$(touch${IFS}pwned2)`id`";
    ASSERT_TRUE(opener.Open(url));
    opener.WaitForOpeners();
    EXPECT_EQ(ReadFile(home.path() / "bin" / "args.txt"), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(home.path() / "pwned2"));
    // The record of the successful call has to go, or the final check could not tell whether a
    // refused address started the opener.
    fs::remove(home.path() / "bin" / "args.txt");
    // These stand for a local file scheme, an option in place of an address, an address with a
    // space and a script scheme.
    for (const char* bad : {"file:///etc/passwd", "--help", "https://a b", "javascript:x"})
        EXPECT_FALSE(opener.Open(bad)) << bad;
    opener.WaitForOpeners();
    EXPECT_FALSE(fs::exists(home.path() / "bin" / "args.txt")) << "nothing was started";
}

TEST(DesktopShareSheet, ARelativePathReachesTheOpenerAbsolute) {
    TempHome home;
    MakeRecordingOpener(home);
    home.vars["PATH"] = (home.path() / "bin").string();
    // Passed on unchanged, a name with a leading dash could be taken for options. As an absolute
    // path it begins with a slash.
    home.Write("-rf.png", "png");
    // The current directory belongs to the whole process, so it is put back before the first
    // assertion that can leave the test early.
    fs::path before = fs::current_path();
    fs::current_path(home.path());
    eng::DesktopShareSheet sheet({.opener = "xdg-open", .env = home.Env()});
    auto r = Share(sheet, "-rf.png");
    sheet.WaitForOpeners();
    fs::current_path(before);
    ASSERT_EQ(r.status, eng::ShareStatus::Opened);
    EXPECT_EQ(ReadFile(home.path() / "bin" / "args.txt"),
              "1\n" + (home.path() / "-rf.png").string() + "\n");
}

TEST(DesktopShareSheet, WithoutAnOpenerTellsWhereTheFileIs) {
    TempHome home;
    home.Write("3.png", "png");
    // The folder does not exist, so the search finds no opener even though PATH is set.
    home.vars["PATH"] = (home.path() / "nothing-here").string();
    eng::DesktopShareSheet sheet({.opener = "xdg-open", .env = home.Env()});
    EXPECT_TRUE(sheet.FindOpener().empty());
    auto r = Share(sheet, (home.path() / "3.png").string());
    // The caller gets the path back with this status and can tell the user where the file is.
    EXPECT_EQ(r.status, eng::ShareStatus::NoSheet);
    EXPECT_EQ(r.path, (home.path() / "3.png").string());
}

TEST(DesktopShareSheet, IgnoresRelativePathEntriesAndNonExecutables) {
    TempHome home;
    MakeRecordingOpener(home);
    home.Write("plain/xdg-open", "#!/bin/sh\n");  // not executable
    fs::path before = fs::current_path();
    // Standing in the home makes the relative entry "bin" lead to a working opener, so finding
    // nothing shows that the entry was skipped.
    fs::current_path(home.path());
    // Holds a relative entry, an empty one, a dot, and an absolute folder whose xdg-open is not
    // executable. An empty entry traditionally means the current directory, just like the dot.
    home.vars["PATH"] = "bin::.:" + (home.path() / "plain").string();
    eng::DesktopShareSheet sheet({.opener = "xdg-open", .env = home.Env()});
    std::string found = sheet.FindOpener();
    fs::current_path(before);
    EXPECT_EQ(found, "");
    // The same sheet sees the new value, since the lookup reads the map each time. The search
    // passes over the plain file and goes on to the next folder.
    home.vars["PATH"] = (home.path() / "plain").string() + ":" + (home.path() / "bin").string();
    EXPECT_EQ(sheet.FindOpener(), (home.path() / "bin" / "xdg-open").string());
}

TEST(DesktopShareSheet, AMissingFileFails) {
    TempHome home;
    MakeRecordingOpener(home);
    home.vars["PATH"] = (home.path() / "bin").string();
    eng::DesktopShareSheet sheet({.opener = "xdg-open", .env = home.Env()});
    // A working opener is in place, so the failure comes from the absent file alone.
    auto r = Share(sheet, (home.path() / "missing.png").string());
    sheet.WaitForOpeners();
    EXPECT_EQ(r.status, eng::ShareStatus::Failed);
    EXPECT_FALSE(fs::exists(home.path() / "bin" / "args.txt")) << "the opener was not started";
}

}  // namespace
