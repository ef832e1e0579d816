/*
 * Turns recorded text into pointer positions and drives a canvas through them as one stroke.
 * Loading reads the whole file and hands it to the parser, which gives either every position or
 * nullopt, never a partial list. Replay then makes the same begin, extend and end calls for a
 * given list each time.
 */
#include "engine/paint/StrokeRecording.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/paint/PaintCanvas.h"

namespace eng {

namespace {

bool ParseFloat(std::string_view& s, float& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // from_chars ignores the locale and does not skip leading blanks, hence the loop above.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc()) return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    return true;
}

}  // namespace

std::optional<std::vector<Vector2>> ParseStrokeRecording(std::string_view text) {
    std::vector<Vector2> frames;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack a newline; then the whole remainder is consumed and the loop
        // ends.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        Vector2 p;
        if (!ParseFloat(line, p.x) || !ParseFloat(line, p.y)) return std::nullopt;
        // Anything left after two numbers, such as a third value, rejects the whole recording.
        if (line.find_first_not_of(" \t") != std::string_view::npos) return std::nullopt;
        frames.push_back(p);
    }
    return frames;
}

std::optional<std::vector<Vector2>> LoadStrokeRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    return ParseStrokeRecording(all.str());
}

bool ReplayStroke(PaintCanvas& canvas, const std::vector<Vector2>& frames) {
    // If the canvas refuses to begin, neither extend nor end is called.
    if (frames.empty() || !canvas.BeginStroke(frames.front())) return false;
    for (size_t i = 1; i < frames.size(); ++i) canvas.ExtendStroke(frames[i]);
    canvas.EndStroke();
    return true;
}

}  // namespace eng
