/*
 * Turns the state of one pointer into calls on scene objects, once per frame. Process handles a
 * press, then movement, then a release, then the wheel, so a press and release in the same frame
 * still give down, up and click. A hit comes from walking the canvas trees, and the handler is
 * then searched from the hit object up through its parents. Objects are kept between frames as
 * weak references and their handlers looked up again when needed.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <optional>

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

namespace eng {

namespace {

EventSystem* gCurrent = nullptr;

// Without a clip so far, b is the clip. Spans that do not meet give size zero instead of a
// negative one: 0..10 and 20..30 give x0 = 20, x1 = 10, width 0.
std::optional<Rect> Intersect(const std::optional<Rect>& a, const Rect& b) {
    if (!a) return b;
    float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    float x1 = std::min(a->xMax(), b.xMax()), y1 = std::min(a->yMax(), b.yMax());
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool InClip(const std::optional<Rect>& clip, Vector2 p) {
    return !clip ||
           (p.x >= clip->x && p.x <= clip->xMax() && p.y >= clip->y && p.y <= clip->yMax());
}

void Walk(const GameObject& o, std::optional<Rect> clip, bool blocked, Vector2 p,
          std::vector<Graphic*>& out) {
    if (!o.activeInHierarchy() || o.IsDestroyRequested()) return;
    // ignoreParentGroups drops what was inherited from above, but the group's own blocksRaycasts
    // still counts. So below a blocking parent, a group that ignores parents and lets rays through
    // makes its subtree hittable again.
    if (auto* g = o.GetComponent<CanvasGroup>())
        blocked = (g->ignoreParentGroups() ? false : blocked) || !g->blocksRaycasts();
    auto* rt = o.GetComponent<RectTransform>();
    if (rt && o.GetComponent<RectMask>()) {
        clip = Intersect(clip, rt->ScreenRect());
        // The clip can only shrink further down, so the whole branch is skipped.
        if (!InClip(clip, p)) return;
    }
    if (!blocked && rt) {
        bool inside = false, tested = false;
        for (auto& c : o.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || c->IsDestroyRequested() || !g->enabled() || !g->raycastTarget()) continue;
            // The graphics of one object share its rectangle, so the point is tested once, and not
            // at all if no component needs it.
            if (!tested) inside = rt->ContainsScreenPoint(p), tested = true;
            if (inside) out.push_back(g);
        }
    }
    // Parents are pushed before children and earlier siblings before later ones. RaycastAll relies
    // on this order when it reverses the list.
    for (auto& child : o.children()) Walk(*child, clip, blocked, p, out);
}

template <class H>
H* FindHandler(GameObject* o, GameObject** owner) {
    // The search starts at o itself. A component that is not a Behaviour has no enabled flag and
    // is accepted. When nothing is found, owner is left untouched, so callers set it to null
    // first.
    for (; o; o = o->parent()) {
        for (auto& c : o->components()) {
            if (c->IsDestroyRequested()) continue;
            auto* h = dynamic_cast<H*>(c.get());
            if (!h) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled()) continue;
            if (owner) *owner = o;
            return h;
        }
    }
    return nullptr;
}

}  // namespace

EventSystem* EventSystem::current() {
    return gCurrent;
}

void EventSystem::Awake() {
    if (!gCurrent) gCurrent = this;
}

void EventSystem::OnDestroy() {
    if (gCurrent == this) gCurrent = nullptr;
}

std::vector<Graphic*> EventSystem::RaycastAll(Vector2 screen) const {
    auto canvases = gameObject().scene().FindObjectsOfType<Canvas>();
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder() < b->sortOrder(); });
    std::vector<Graphic*> hits;
    for (auto* c : canvases)
        if (c->enabled()) Walk(c->gameObject(), std::nullopt, false, screen, hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

GameObject* EventSystem::Raycast(Vector2 screen) const {
    auto hits = RaycastAll(screen);
    return hits.empty() ? nullptr : &hits.front()->gameObject();
}

void EventSystem::SetSelected(GameObject* object) {
    GameObject* old = selected_.Get();
    if (old == object) return;
    // Stored before the calls below: a field ending its edit in OnDeselect must see that the focus
    // has moved on, or it would clear the new selection.
    selected_ = object;
    if (old)
        if (auto* h = FindHandler<ISelectHandler>(old, nullptr)) h->OnDeselect();
    if (object)
        if (auto* h = FindHandler<ISelectHandler>(object, nullptr)) h->OnSelect();
}

void EventSystem::Process() {
    Vector2 p = Input::PointerPosition();

    if (Input::PointerPressedThisFrame()) {
        GameObject* hit = Raycast(p);
        GameObject* selectOwner = nullptr;
        if (hit) FindHandler<ISelectHandler>(hit, &selectOwner);
        // Null when the press hits nothing selectable, which is how a tap elsewhere takes the
        // focus away.
        SetSelected(selectOwner);

        data_ = PointerEventData{};
        data_.position = data_.pressPosition = p;
        GameObject* downOwner = nullptr;
        auto* down = hit ? FindHandler<IPointerDownHandler>(hit, &downOwner) : nullptr;
        pressed_ = downOwner ? downOwner : hit;
        data_.pressed = pressed_.Get();
        GameObject* clickOwner = nullptr;
        if (hit) FindHandler<IPointerClickHandler>(hit, &clickOwner);
        clickTarget_ = clickOwner;
        GameObject* dragOwner = nullptr;
        if (hit) FindHandler<IDragHandler>(hit, &dragOwner);
        dragTarget_ = dragOwner;
        pressActive_ = hit != nullptr;
        dragging_ = false;
        // Called last, so the handler already sees this press in pressed() and isDragging().
        if (down) down->OnPointerDown(data_);
    }

    if (pressActive_) {
        data_.delta = p - data_.position;
        data_.position = p;
        // Measured in a straight line from the press point, not summed over frames: an offset of
        // (9, 8) is about 12.04 and starts a drag, (8, 8) is about 11.3 and does not.
        if (!dragging_ && dragTarget_ && (p - data_.pressPosition).Length() >= kDragThreshold) {
            dragging_ = data_.dragging = true;
            // A drag takes the press over: the pressed widget lets go and will not click.
            if (auto* po = pressed_.Get())
                if (auto* up = FindHandler<IPointerUpHandler>(po, nullptr)) up->OnPointerUp(data_);
            clickTarget_.Reset();
            if (auto* d = FindHandler<IDragHandler>(dragTarget_.Get(), nullptr)) {
                d->OnBeginDrag(data_);
                d->OnDrag(data_);
            }
        } else if (dragging_ && (data_.delta.x != 0 || data_.delta.y != 0)) {
            if (auto* d =
                    dragTarget_ ? FindHandler<IDragHandler>(dragTarget_.Get(), nullptr) : nullptr)
                d->OnDrag(data_);
        }
    }

    if (Input::PointerReleasedThisFrame() && pressActive_) {
        data_.position = p;
        if (!dragging_) {
            if (auto* po = pressed_.Get())
                if (auto* up = FindHandler<IPointerUpHandler>(po, nullptr)) up->OnPointerUp(data_);
            GameObject* hit = Raycast(p);
            GameObject* clickOwner = nullptr;
            auto* click = hit ? FindHandler<IPointerClickHandler>(hit, &clickOwner) : nullptr;
            // The handler's objects are compared, not the hit graphics, so sliding from a button's
            // label to its background still clicks.
            if (click && clickOwner == clickTarget_.Get()) click->OnPointerClick(data_);
        } else if (auto* d = dragTarget_ ? FindHandler<IDragHandler>(dragTarget_.Get(), nullptr)
                                         : nullptr) {
            d->OnEndDrag(data_);
        }
        // Reset after the handlers, which can still ask for pressed() and isDragging().
        pressActive_ = dragging_ = false;
        pressed_.Reset();
        clickTarget_.Reset();
        dragTarget_.Reset();
    }

    Vector2 wheel = Input::ScrollDelta();
    if (wheel.x != 0 || wheel.y != 0) {
        if (GameObject* hit = Raycast(p)) {
            PointerEventData e;
            e.position = p;
            e.scrollDelta = wheel;
            if (auto* s = FindHandler<IScrollHandler>(hit, nullptr)) s->OnScroll(e);
        }
    }
}

}  // namespace eng
