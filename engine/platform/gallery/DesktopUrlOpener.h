#pragma once
// Opens a web address in the desktop's browser through its opener (xdg-open by default, found as
// the share sheet finds it), started directly with the address as its one argument: no shell,
// so no character of the address is interpreted. Only http and https addresses are opened.
#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/platform/gallery/DesktopShareSheet.h"

namespace eng {

class DesktopUrlOpener {
public:
    DesktopUrlOpener() = default;
    explicit DesktopUrlOpener(DesktopShareSheet::Options options) : options_(std::move(options)) {}
    // False, with a warning, when the address is not http(s) or no opener could be started.
    bool Open(const std::string& url);
    // Blocks until every opener started so far has exited (tests; shutdown).
    void WaitForOpeners();

private:
    DesktopShareSheet::Options options_;
    std::vector<pid_t> children_;
};

}  // namespace eng
