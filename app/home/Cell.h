#pragma once
// A UX-1 tile of the level grid: the level's picture and title, a tick once played or a "new"
// mark. Two sit in each row (ContentScroller::CellView). Main thread only.
#include <optional>

#include "app/home/ContentScroller.h"
#include "app/ui/ScreenBehaviour.h"
#include "engine/graphics/Color.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class Image;
class RawImage;
class Text;
}  // namespace eng

namespace Qor {

class Cell : public ScreenBehaviour {
public:
    // Set in the scene.
    eng::WeakRef<eng::RawImage> image;
    eng::WeakRef<eng::Text> textTitle;
    eng::WeakRef<eng::Image> title;  // the title's background
    eng::WeakRef<eng::Button> btn;
    eng::Color titleGreen, titleGrey;  // the title background: played, not yet played
    eng::WeakRef<eng::GameObject> tick, newObj, loading;

    std::optional<ContentScroller::Level> data;
    int scrollId = -1;

    void Start() override;
    void SetData(const ContentScroller::Level& level, int scrollId);
    void OnTap();

private:
    uint64_t m_Bind = 0;
};

}  // namespace Qor
