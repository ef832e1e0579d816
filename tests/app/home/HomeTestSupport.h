#pragma once
// The main scene with the home screen open over a made-up catalogue, on the manual clock, and
// helpers to find its cards and tap what is on screen.
#include <algorithm>
#include <string>
#include <vector>

#include "app/home/ButtonTab.h"
#include "app/home/CategoryUI.h"
#include "app/home/Cell.h"
#include "app/home/Cell2.h"
#include "app/home/CollectionScollerControl.h"
#include "app/home/ScreenHome.h"
#include "app/home/ScreenHome2.h"
#include "engine/graphics/PngWriter.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Icon.h"
#include "engine/ui/IconNames.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ScrollView.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace hometest {

class HomeTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        Prepare();
        Launch();  // the start step replaces Game: fill the catalogue after it
        // These tests tap the cards: without the prompt box that leads the feed, the first card
        // and its buttons are on screen (the box's own tests show it).
        home().SetPromptSlotHeight(0);
    }

    // A catalogue record; its picture at `url` (none when empty).
    static Qor::LevelRef Record(int level, const std::string& url = "") {
        auto r = std::make_shared<Qor::LevelResponseData>();
        r->id = 5000 + level;
        r->level = level;
        r->title = "Title " + std::to_string(level);
        r->description = "about " + std::to_string(level);
        r->prompt = "prompt " + std::to_string(level);
        r->backgroundColor = "#FFFFFF";
        r->category = {"animals", "nature"};
        if (!url.empty()) r->imageUrl = url;
        r->others = Qor::LevelOtherData{std::to_string(level) + " likes"};
        return r;
    }
    void Catalogue(int count, const std::function<std::string(int)>& url = {}) {
        auto& page = game().dictListLevelDataAll[1];
        page.clear();
        for (int i = 0; i < count; ++i) page.push_back(Record(101 + i, url ? url(101 + i) : ""));
    }
    void Categories(std::vector<std::pair<std::string, std::string>> codes) {
        game().ListCategoriesData.clear();
        for (auto& [code, name] : codes) {
            Qor::CategoriesResponseData c;
            c.code = code;
            c.name = name;
            game().ListCategoriesData.push_back(c);
        }
    }
    // Initialises and shows the UX-2 home.
    void OpenHome() {
        home().Init();
        scene.ui->ShowScreen(&home());
        Frames(12);
    }
    Qor::ScreenHome2& home() { return *scene.home2; }
    Qor::CollectionScollerControl& grid() { return *home().controlCollection.Get(); }
    eng::ListView& list() { return *home().scroll.Get(); }

    // The cards bound now, by data index.
    std::vector<Qor::Cell2*> Cards() {
        std::vector<Qor::Cell2*> out;
        auto* content = list().scrollView()->content();
        for (auto& child : content->gameObject().children())
            if (child->activeSelf())
                if (auto* c = child->GetComponent<Qor::Cell2>()) out.push_back(c);
        std::sort(out.begin(), out.end(),
                  [](auto* a, auto* b) { return a->dataIndex < b->dataIndex; });
        return out;
    }
    Qor::Cell2* Card(int dataIndex) {
        for (auto* c : Cards())
            if (c->dataIndex == dataIndex) return c;
        return nullptr;
    }
    bool Shown(eng::GameObject* o) { return o && o->activeInHierarchy(); }
    void TapTab(Qor::ButtonTab* tab) { Tap(tab->btn()); }

    // A one-colour PNG whose red channel says which level it is.
    static std::string LevelPng(int level) {
        std::vector<uint8_t> px(8 * 8 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = static_cast<uint8_t>(level % 256);
            px[i + 1] = 7;
            px[i + 2] = 9;
            px[i + 3] = 255;
        }
        auto png = eng::EncodePng(px.data(), 8, 8, eng::PixelFormat::RGBA8);
        return std::string(png.begin(), png.end());
    }
    static int LevelOf(const eng::Texture& t) { return t.width() > 0 ? t.data()[0] : -1; }
};

}  // namespace hometest
