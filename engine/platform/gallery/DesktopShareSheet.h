#pragma once
// The share sheet on a desktop: the file goes to the desktop's opener (xdg-open by default),
// started directly with the file as its one argument, never through a shell, so no character of
// the path is interpreted. Without an opener on PATH the result is NoSheet and the caller tells
// the user where the file is. The opener runs on its own; its exit is collected on the next
// share and when this object goes away.
#include <sys/types.h>
#include <string>
#include <vector>

#include "engine/platform/gallery/ShareSheet.h"
#include "engine/platform/gallery/UserDirectories.h"

namespace eng {

class DesktopShareSheet final : public ShareSheet {
public:
    struct Options {
        std::string opener = "xdg-open";  // a name looked up on PATH, or a path with a '/'
        EnvironmentLookup env = ProcessEnvironment();
    };
    DesktopShareSheet() : DesktopShareSheet(Options{}) {}
    explicit DesktopShareSheet(Options options) : options_(std::move(options)) {}
    ~DesktopShareSheet() override;

    void ShareFile(const std::string& path, const std::string& text, Done done) override;

    // The opener's full path; empty when there is none.
    std::string FindOpener() const;
    // Blocks until every opener started so far has exited (tests; shutdown).
    void WaitForOpeners();

private:
    void ReapFinished();

    Options options_;
    std::vector<pid_t> children_;
};

}  // namespace eng
