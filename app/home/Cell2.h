#pragma once
// A UX-2 card of the level grid: the level's picture, like and save toggles with their count
// text, the title and description, the prompt, and Try (or View on the Recent tab). A row view
// of the list: the list recycles it and calls SetData for every index it is bound to, possibly
// while an older picture download for it is still running; only the picture of the record bound
// last is ever shown. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "app/home/ContentScroller.h"
#include "app/ui/ScreenBehaviour.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Texture.h"
#include "engine/scene/Object.h"

namespace eng {
class Button;
class GameObject;
class Icon;
class RawImage;
class Text;
}  // namespace eng

namespace Qor {

class CollectionScollerControl;
class LevelStatus;

class Cell2 : public ScreenBehaviour {
public:
    // Set in the scene.
    eng::WeakRef<eng::RawImage> image;
    eng::WeakRef<eng::Button> btnLike, btnSave, btnTry, btnView, btnImage;
    eng::WeakRef<eng::Icon> imgLike, imgSave;
    std::string iconLikeOn = "favorite", iconLikeOff = "favorite_border";
    std::string iconSaveOn = "bookmark", iconSaveOff = "bookmark_border";
    eng::Color colorLikeOn, colorLikeOff, colorSaveOn, colorSaveOff;
    eng::WeakRef<eng::Text> txtLike, txtDes, txtPrompt;
    eng::WeakRef<eng::GameObject> loading;      // the turning spinner
    eng::WeakRef<eng::GameObject> placeholder;  // the skeleton behind the picture
    eng::WeakRef<eng::GameObject> noPicture;    // said when there is no picture to show
    eng::WeakRef<eng::GameObject> btnGroup;     // like and save, hidden on Recent
    eng::WeakRef<eng::GameObject> promptBox;
    eng::WeakRef<eng::GameObject> recentMark;  // "Your drawing", on the Recent tab only
    eng::WeakRef<CollectionScollerControl> control;

    std::optional<ContentScroller::Level> data;
    int dataIndex = -1;
    int cellIndex = -1;

    static constexpr double DOUBLE_TAP_SECONDS = 0.5;
    static constexpr float HEART_RISE = 500;

    void Start() override;
    void SetData(const ContentScroller::Level& level);
    void SetIcon();
    void AnimLike();
    void SpawnHeart(bool isDoubleTap);

    // The handlers the buttons call (public for the tests and the back key).
    void OnLike();
    void OnSave();
    void OnImageTap();
    void OnTry();
    void OnView();

    bool HasPicture() const;
    int RunningHearts() const { return static_cast<int>(m_ListAnimLike.size()); }

private:
    bool IsRecent() const;
    LevelStatus* Status() const;
    void ShowPicture(std::shared_ptr<eng::Texture> texture);
    void StopHearts();
    void ApplyTabLook();
    void StartSpinner();

    std::vector<eng::WeakRef<eng::GameObject>> m_ListAnimLike;
    int m_TapCount = 0;
    double m_TimeFirstTap = 0;
    // Counts SetData calls: a picture that arrives for an older one is not shown.
    uint64_t m_Bind = 0;
    bool m_SpinnerStarted = false;
};

}  // namespace Qor
