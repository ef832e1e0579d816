#pragma once
// A JSON picture of the scene for automation and tests: every object with its name, path, active
// flags, screen rectangle, and what its widgets hold (texts, button and input states). App code
// extends it: a section writer adds a top-level member, a component writer adds members to the
// object entry of any component it recognises.
//
//   eng::SceneDump::AddSection("game", [] { return nlohmann::json{{"level", level}}; });
//   eng::SceneDump::AddComponentWriter([](const eng::Component& c, nlohmann::json& out) {
//       if (auto* s = dynamic_cast<const ScreenUI*>(&c)) out["screen"] = {{"shown", s->IsShow}};
//   });
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace eng {

class Scene;
class Component;

class SceneDump {
public:
    using Section = std::function<nlohmann::json()>;
    using ComponentWriter = std::function<void(const Component&, nlohmann::json& objectEntry)>;

    static nlohmann::json Build(const Scene& scene);
    // False with a message when the file cannot be written.
    static bool WriteFile(const Scene& scene, const std::string& path, std::string* error);

    // A section with the same name replaces the earlier one.
    static void AddSection(const std::string& name, Section section);
    static void RemoveSection(const std::string& name);
    static int AddComponentWriter(ComponentWriter writer);
    static void RemoveComponentWriter(int id);
};

}  // namespace eng
