/*
 * Runs a prompt text box: it limits what is entered, counts it, switches two buttons and keeps the
 * caret in view. A change of the text arrives at OnValueChanged, which has Accept compare it with
 * m_LastText, writes the corrected text back and then refreshes the counter, the buttons and
 * OnTextChanged. m_LastText must therefore hold the text as the previous change left it. Update
 * follows the focus and the caret. RandomPrompt runs as a coroutine and ends in SetPromptText, so
 * a suggestion passes the same limit as typing.
 */
#include "app/home/EnterPrompt.h"

#include <algorithm>
#include <utility>

#include "app/backend/NetworkGroup.h"
#include "app/ui/TextCharacters.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // InputField.h needs these complete
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/TextMetrics.h"

namespace Qor {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx. "é" is C3 A9: A9 & C0 is 80,
// so A9 is a continuation and C3 is not.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Without a toast group in the scene the message is dropped.
void Toast(const char* text) {
    if (auto* toasts = Pool::Find<Qor::ToastGroup>())
        if (auto* notify = toasts->Notify()) notify->SetContent(text).Show();
}

}  // namespace

void EnterPrompt::Init() {
    if (m_IsInit) return;
    // Set before the handlers go on, so that a second call, from Start or SetPromptText, cannot
    // attach them twice.
    m_IsInit = true;
    if (inputPrompt) {
        // The baseline for the first comparison in Accept; text already in the scene would
        // otherwise count as newly inserted.
        m_LastText = inputPrompt->text();
        eng::WeakRef<EnterPrompt> self(this);
        inputPrompt->onValueChanged.AddListener([self](const std::string& text) {
            if (auto* box = self.Get()) box->OnValueChanged(text);
        });
    }
    SetEvent(btnRandomPrompt, [this] { (void)RandomPrompt(); });
    SetEvent(btnClearPrompt, [this] {
        if (inputPrompt) inputPrompt->SetText("");
        SetTextCount();
    });
    SetTextCount();
    SetActiveBtn();
}

std::string EnterPrompt::PromptText() const {
    return inputPrompt ? inputPrompt->text() : std::string();
}

int EnterPrompt::CharacterCount() const {
    const std::string& text = inputPrompt ? inputPrompt->text() : m_CountedText;
    // Counting walks the whole text, so it is done again only when the text differs from the one
    // last counted.
    if (text != m_CountedText) {
        m_CountedText = text;
        m_Count = CountCharacters(text);
    }
    return inputPrompt ? m_Count : 0;
}

bool EnterPrompt::HasPrompt() const {
    return !IsBlank(PromptText());
}

void EnterPrompt::SetPromptText(const std::string& text) {
    // The handlers must be attached before the text is set, or a call made before Start would skip
    // the limit.
    Init();
    if (inputPrompt) inputPrompt->SetText(text);
}

void EnterPrompt::SetActiveBtn() {
    const int n = CharacterCount();
    SetActive(btnClearPrompt, n > 0);
    SetActive(btnRandomPrompt, n == 0);
}

void EnterPrompt::SetTextCount() {
    if (!textCount) return;
    const int n = CharacterCount();
    textCount->SetText(std::to_string(n) + "/" + std::to_string(MAX_CHARACTERS));
    textCount->SetColor(n >= MAX_CHARACTERS ? colorCountFull : colorCount);
}

void EnterPrompt::OnValueChanged(const std::string& changed) {
    // The SetText below raises this handler again; m_InChange makes that inner call return at
    // once.
    if (m_InChange || !inputPrompt) return;
    int caret = 0;
    bool endEdit = false;
    std::string kept = Accept(changed, &caret, &endEdit);
    if (kept != inputPrompt->text()) {
        m_InChange = true;
        inputPrompt->SetText(std::move(kept));
        if (inputPrompt->isFocused()) inputPrompt->SetCaretPosition(caret);
        m_InChange = false;
    }
    // Read back only after the correction, so the next change is compared with what the box really
    // holds.
    m_LastText = inputPrompt->text();
    if (endEdit) inputPrompt->DeactivateInputField();
    SetTextCount();
    SetActiveBtn();
    OnTextChanged();
}

std::string EnterPrompt::Accept(const std::string& text, int* caret, bool* endEdit) const {
    const std::string& old = m_LastText;
    // The change is old's prefix, then what was inserted, then old's suffix.
    size_t p = 0;
    while (p < old.size() && p < text.size() && old[p] == text[p]) ++p;
    while (p > 0 && p < text.size() && IsContinuation(text[p])) --p;
    // The suffix may only use what the prefix left over. From "aa" to "aaa" the prefix takes both
    // old letters, the suffix gets none, and the insertion is one "a". From "cat" to "cart" it is
    // "ca", "r", "t".
    size_t s = 0;
    while (s < old.size() - p && s < text.size() - p &&
           old[old.size() - 1 - s] == text[text.size() - 1 - s])
        ++s;
    while (s > 0 && IsContinuation(text[text.size() - s])) --s;
    std::string prefix = text.substr(0, p);
    std::string inserted = text.substr(p, text.size() - s - p);
    std::string suffix = text.substr(text.size() - s);

    // A Return typed on its own finishes the prompt; any other line break is a space.
    *endEdit = inserted == "\n" && prefix.size() + suffix.size() == old.size();
    if (*endEdit) inserted.clear();
    for (std::string* part : {&prefix, &inserted, &suffix})
        std::replace(part->begin(), part->end(), '\n', ' ');

    std::string kept = prefix + inserted + suffix;
    // The common case, a change within the limit, counts once (the count is kept).
    if ((kept == text ? CharacterCount() : CountCharacters(kept)) > MAX_CHARACTERS) {
        // Only the insertion is shortened, so text after the caret survives. With 298 characters
        // in place and 5 pasted, room is 2 and the first two are kept.
        const int room = MAX_CHARACTERS - CountCharacters(prefix + suffix);
        inserted = room > 0 ? TruncateCharacters(inserted, room) : std::string();
        kept = prefix + inserted + suffix;
        // Still too long when prefix and suffix alone exceed the limit; then the end of the text
        // is cut.
        if (CountCharacters(kept) > MAX_CHARACTERS) kept = TruncateCharacters(kept, MAX_CHARACTERS);
    }
    *caret = static_cast<int>(eng::Utf8Length(
        std::string_view(kept).substr(0, std::min(kept.size(), p + inserted.size()))));
    // The caret lands behind the insertion, or at the end if the text was cut before that point.
    return kept;
}

void EnterPrompt::Update() {
    if (focusRing && inputPrompt && focusRing->activeSelf() != inputPrompt->isFocused())
        focusRing->SetActive(inputPrompt->isFocused());
    KeepCaretInView();
}

void EnterPrompt::KeepCaretInView() {
    eng::Text* text = inputPrompt ? inputPrompt->textComponent() : nullptr;
    auto* rt = text ? text->rectTransform() : nullptr;
    if (!rt) return;
    float scroll = 0;
    if (inputPrompt->isFocused()) {
        const eng::Rect box = rt->rect();
        const std::string& all = inputPrompt->text();
        const std::string before =
            all.substr(0, eng::Utf8Offset(all, inputPrompt->caretPosition()));
        // The bar stands in for the caret, so the last line of this layout is the caret's line,
        // even in an empty box.
        auto layout = eng::LayoutText(before + "|", text->LayoutParams(box.width),
                                      eng::TextMetrics::Active());
        const float top = layout.lines.empty() ? 0 : layout.lines.back().top;
        const float bottom = top + layout.lineHeight;
        // Moves no further than needed. With a box 100 high and lines of 40, a caret on the fourth
        // line spans 120 to 160, so the range is 60 to 120 and a scroll of 0 becomes 60. Without
        // focus the scroll returns to 0.
        scroll = std::clamp(m_ScrollY, bottom - box.height, top);
        scroll = std::max(scroll, 0.0f);
    }
    if (scroll == m_ScrollY) return;
    eng::Vector2 at = rt->anchoredPosition();
    // Shifted by the difference, which keeps the offset the scene gave the text.
    rt->SetAnchoredPosition({at.x, at.y + scroll - m_ScrollY});
    m_ScrollY = scroll;
}

eng::Promise<void> EnterPrompt::RandomPrompt() {
    return eng::Spawn(*this, RandomPromptRoutine());
}

eng::Task<void> EnterPrompt::RandomPromptRoutine() {
    auto* network = Pool::Find<NetworkGroup>();
    if (!network) {
        eng::Log::Warning("EnterPrompt: no backend client in this scene for a random prompt");
        co_return;
    }
    std::string text;
    try {
        auto request = network->GetCustomPrompt();
        text = co_await std::move(request);
    } catch (const eng::RejectedError& e) {
        eng::Log::Warning("EnterPrompt: no random prompt: " + e.reason().message);
        // A lost connection gets its own words, since trying again at once would not help there.
        // The routine then ends normally, with the text untouched.
        Toast(e.reason().message == NetworkGroup::LOST_CONNECTION ? kNoConnectionText
                                                                  : kRandomFailedText);
        co_return;
    }
    if (IsBlank(text)) {
        eng::Log::Warning("EnterPrompt: the random prompt is empty");
        Toast(kRandomFailedText);
        co_return;
    }
    SetPromptText(text);
    SetTextCount();
}

}  // namespace Qor
