/*
 * Builds a JSON tree by visiting the scene's roots and recursing through their children, then adds
 * what registered callbacks supply. Component writers run inside the walk, once per component, and
 * sections run after it. Both live in process-wide registries that Build() reads at each call, so
 * they have to be registered before the dump that should show them. WriteFile() is Build() plus
 * indented output to a file.
 */
#include "engine/ui/SceneDump.h"

#include <fstream>
#include <map>
#include <vector>

#include "engine/core/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Icon.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

namespace eng {

namespace {

std::map<std::string, SceneDump::Section>& Sections() {
    // A function-local static is created on first use, so registering from another file's static
    // initialiser works whatever the initialisation order.
    static std::map<std::string, SceneDump::Section> s;
    return s;
}
std::vector<std::pair<int, SceneDump::ComponentWriter>>& Writers() {
    static std::vector<std::pair<int, SceneDump::ComponentWriter>> w;
    return w;
}

nlohmann::json DumpObject(const GameObject& o, const std::string& parentPath) {
    nlohmann::json j;
    // A root has no prefix, so a child "B" of root "A" gets the path "A/B".
    std::string path = parentPath.empty() ? o.name() : parentPath + "/" + o.name();
    j["name"] = o.name();
    j["path"] = path;
    j["id"] = o.GetInstanceID();
    j["active"] = o.activeSelf();
    j["activeInHierarchy"] = o.activeInHierarchy();
    if (auto* rt = o.GetComponent<RectTransform>()) {
        Rect r = rt->ScreenRect();
        j["rect"] = {{"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height}};
    }
    for (auto& c : o.components()) {
        // Components and objects already marked for destruction are left out; inactive ones stay
        // in, told apart by the two active flags.
        if (c->IsDestroyRequested()) continue;
        const Component& comp = *c;
        if (auto* t = dynamic_cast<const Text*>(&comp)) j["text"] = t->text();
        if (auto* b = dynamic_cast<const Button*>(&comp))
            j["button"] = {{"interactable", b->IsInteractable()}};
        if (auto* f = dynamic_cast<const InputField*>(&comp))
            j["input"] = {
                {"text", f->text()}, {"focused", f->isFocused()}, {"limit", f->characterLimit()}};
        if (auto* g = dynamic_cast<const CanvasGroup*>(&comp))
            j["canvasGroup"] = {{"alpha", g->alpha()},
                                {"interactable", g->interactable()},
                                {"blocksRaycasts", g->blocksRaycasts()}};
        // Images without a fill method get no fillAmount, so the member's presence tells that
        // filling is in use.
        if (auto* i = dynamic_cast<const Image*>(&comp); i && i->fillMethod() != FillMethod::None)
            j["fillAmount"] = i->fillAmount();
        if (auto* s = dynamic_cast<const ScrollView*>(&comp))
            j["scroll"] = {{"position", s->scrollPosition()}, {"max", s->MaxScroll()}};
        if (auto* l = dynamic_cast<const ListView*>(&comp))
            j["list"] = {{"rows", l->rowCount()},
                         {"first", l->firstVisibleIndex()},
                         {"last", l->lastVisibleIndex()}};
        // Runs after the built-in checks for this component, so a writer can replace their
        // members. Writers must not be added or removed from inside a writer, because this loop is
        // iterating over their vector.
        for (auto& [id, w] : Writers()) w(comp, j);
    }
    nlohmann::json kids = nlohmann::json::array();
    for (auto& child : o.children())
        if (!child->IsDestroyRequested()) kids.push_back(DumpObject(*child, path));
    if (!kids.empty()) j["children"] = std::move(kids);
    return j;
}

}  // namespace

nlohmann::json SceneDump::Build(const Scene& scene) {
    nlohmann::json root;
    // Without a running application the dump simply has no frame and time members.
    if (auto* app = Application::Current()) {
        root["frame"] = app->time().frameCount;
        root["time"] = app->time().unscaledTime;
    }
    nlohmann::json objects = nlohmann::json::array();
    for (auto& r : scene.roots())
        if (!r->IsDestroyRequested()) objects.push_back(DumpObject(*r, ""));
    root["objects"] = std::move(objects);
    // Sections come last, in name order, and one named "objects" or "frame" would overwrite that
    // member.
    for (auto& [name, section] : Sections()) root[name] = section();
    return root;
}

bool SceneDump::WriteFile(const Scene& scene, const std::string& path, std::string* error) {
    std::ofstream out(path, std::ios::trunc);
    // The file is already emptied once it opens, before the scene is read. The error pointer may
    // be null; the result still tells of the failure.
    if (!out) {
        if (error) *error = "cannot open " + path + " for writing";
        return false;
    }
    out << Build(scene).dump(2) << "\n";
    if (!out) {
        if (error) *error = "write to " + path + " failed";
        return false;
    }
    return true;
}

void SceneDump::AddSection(const std::string& name, Section section) {
    Sections()[name] = std::move(section);
}
void SceneDump::RemoveSection(const std::string& name) {
    Sections().erase(name);
}

int SceneDump::AddComponentWriter(ComponentWriter writer) {
    static int next = 0;
    // Ids start at 1 and are not reused after a removal, so an old id can't remove someone else's
    // writer.
    Writers().push_back({++next, std::move(writer)});
    return next;
}

void SceneDump::RemoveComponentWriter(int id) {
    std::erase_if(Writers(), [id](const auto& e) { return e.first == id; });
}

}  // namespace eng
