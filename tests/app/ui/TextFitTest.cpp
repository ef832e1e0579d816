// Texts from users or the backend fit their element: they shrink to a smallest size, then end
// in an ellipsis cut at a whole character.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ui/TextCharacters.h"
#include "app/ui/TextFit.h"
#include "engine/core/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.scene().Load([this](eng::Scene& s) {
            auto& canvas = eng::Canvas::Create(s, "Canvas");
            auto& rt = eng::AddUIObjectAt(canvas.gameObject(), "Prompt", 0, 0, 500, 180);
            text = &rt.gameObject().AddComponent<eng::Text>();
        });
    }
    // Lays the text out at the box's width and compares only the height it then needs, so it
    // judges whatever text and size the last FitText call left on the element.
    bool Fits() const {
        const eng::Rect box = text->rectTransform()->rect();
        return text->PreferredSize(box.width).y <= box.height;
    }
    // Appends whole pieces until there are enough characters, then cuts the surplus, so the result
    // has the asked count. The piece must add characters, or the loop would not end.
    static std::string Repeat(const std::string& piece, int characters) {
        std::string out;
        while (Qor::CountCharacters(out) < characters) out += piece;
        return Qor::TruncateCharacters(out, characters);
    }

    eng::Application app{std::make_unique<eng::ManualClock>()};
    eng::Text* text = nullptr;
};

TEST_F(TextFitTest, AShortTextKeepsItsSize) {
    EXPECT_EQ(Qor::FitText(*text, "An owl who loves stories", 36, 26), 36);
    EXPECT_EQ(text->text(), "An owl who loves stories");
}

TEST_F(TextFitTest, ALongerTextShrinksUntilItFits) {
    const std::string full = Repeat("a fox in the snow ", 110);
    const float size = Qor::FitText(*text, full, 36, 20);
    EXPECT_LT(size, 36);
    EXPECT_EQ(text->text(), full);
    EXPECT_TRUE(Fits());
}

TEST_F(TextFitTest, TooLongForTheSmallestSizeEndsInAnEllipsisAtAWholeCharacter) {
    // Two code points, a thumb and a skin tone, drawn as one emoji. A cut between them would still
    // be valid UTF-8 but would change the picture.
    const std::string thumbs = "\U0001F44D\U0001F3FD";
    const std::string full = Repeat("castle " + thumbs + " ", 300);
    EXPECT_EQ(Qor::FitText(*text, full, 36, 26), 26);
    const std::string shown = text->text();
    ASSERT_GE(shown.size(), 3u);
    // The ellipsis U+2026 takes three bytes in UTF-8, so three bytes are compared here and
    // stripped below.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(full.rfind(kept, 0), 0u) << "a prefix of the text";
    // Cutting the full text to the same character count gives kept back only if kept ends on a
    // character boundary.
    EXPECT_EQ(Qor::TruncateCharacters(full, Qor::CountCharacters(kept)), kept)
        << "never half an emoji";
    EXPECT_TRUE(Fits());
}

}  // namespace
