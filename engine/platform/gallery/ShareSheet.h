#pragma once
// Handing a picture file to the system's share sheet, with a text to go with it. Reached through
// Current(); the desktop has DesktopShareSheet, a mobile build sets its own. Main thread only;
// `done` runs on the main thread, before ShareFile returns or in a later frame.
//
//   eng::ShareSheet::Current().ShareFile(path, "", [](const eng::ShareResult& r) { ... });
#include <functional>
#include <memory>
#include <string>

namespace eng {

enum class ShareStatus {
    Opened,   // handed over: the sheet (or the desktop's opener) has it
    NoSheet,  // nothing on this system takes files: the file stays at `path`
    Failed,   // the file is missing or the hand-over failed
};

struct ShareResult {
    ShareStatus status = ShareStatus::Failed;
    std::string path;   // the file that was shared
    std::string error;  // why not, when Failed
};

class ShareSheet {
public:
    using Done = std::function<void(const ShareResult&)>;
    virtual ~ShareSheet() = default;

    virtual void ShareFile(const std::string& path, const std::string& text, Done done) = 0;

    // The sheet in force: a DesktopShareSheet until SetCurrent.
    static ShareSheet& Current();
    // Null puts the desktop default back.
    static void SetCurrent(std::shared_ptr<ShareSheet> sheet);
};

}  // namespace eng
