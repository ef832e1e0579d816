/*
 * Keeps the flag in a file-local bool, so SetEditor is the only way to change it.
 */
#include "app/core/RunMode.h"

namespace Qor {
namespace {
bool g_editor = false;
}

bool RunMode::IsEditor() {
    return g_editor;
}
void RunMode::SetEditor(bool editor) {
    g_editor = editor;
}

}  // namespace Qor
