#pragma once
// The one draw path: textured quads with tint, rotation and clipping onto an output surface of
// pixels (a window or a headless software surface). engine/platform/sdl implements it over
// SDL_Renderer; textures are uploaded lazily through Texture's gpu handle and changed area.
// Main thread only.
#include <memory>

#include "engine/core/Math.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/DrawQuad.h"
#include "engine/graphics/Texture.h"

namespace eng {

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Called before a frame is drawn: counts draw calls from zero. The output keeps the last
    // frame's pixels; a window whose size changed starts blank.
    virtual void BeginFrame() {}
    virtual void Clear(const Color& c) = 0;
    virtual void Draw(Texture& texture, const DrawQuad& quad) = 0;
    // An axis-aligned solid rectangle (output pixels), blended by the colour's alpha.
    virtual void FillRect(const Rect& rect, const Color& c) = 0;
    // Null: no clipping.
    virtual void SetClip(const IntRect* clip) = 0;
    // The pixels drawn so far this frame, RGBA8.
    virtual std::shared_ptr<Texture> ReadPixels() = 0;
    virtual void Present() = 0;
    // This frame changed only inside the rectangles noted since BeginFrame (the renderer's
    // damage), so Present may hand over just those; whoever notes damage draws nothing outside
    // it. A frame with none noted presents it all.
    virtual void NotePresentDamage(const IntRect& rect) {}
    // Draw calls since the last BeginFrame or Clear.
    virtual int drawCalls() const = 0;
};

}  // namespace eng
