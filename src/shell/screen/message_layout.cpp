/*
 * Fits a message into at most message_most_lines lines, measuring every candidate with the
 * caller's width function. lay_out_message_lines derives the text scale and room, then lay_out
 * tries ever more lossy forms and returns the first that fits. wrap and its helpers split at
 * spaces and, within a word, between UTF-8 characters. No state is kept between calls.
 */
#include "shell/screen/message_layout.h"

#include "board/picture.h"

namespace {

using Width = std::function<int(const std::string&)>;

// The bytes of the UTF-8 character that starts at `at`.
size_t character_length(std::string_view text, size_t at) {
    // Counting the first byte unseen means a stray continuation byte still gives a length of at
    // least 1, so wrap's loop always advances.
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

void drop_last_character(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    size_t from = 0;
    while (from <= text.size()) {
        // With no space left, the end of the text stands in, so from becomes size + 1 and the loop
        // ends. Runs of spaces yield no empty words.
        const size_t space = std::min(text.find(' ', from), text.size());
        if (space > from) words.emplace_back(text.substr(from, space - from));
        from = space + 1;
    }
    return words;
}

// Greedy at spaces; a word wider than a line is broken where it reaches the edge.
std::vector<std::string> wrap(std::string_view text, int room, const Width& width) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& word : words_of(text)) {
        const std::string longer = line.empty() ? word : line + " " + word;
        if (width(longer) <= room) {
            line = longer;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        for (size_t at = 0; at < word.size();) {
            const size_t length = character_length(word, at);
            const std::string with = line + word.substr(at, length);
            // A character wider than the room still goes on an empty line, so no blank line is
            // pushed before it.
            if (!line.empty() && width(with) > room) {
                lines.push_back(line);
                line = word.substr(at, length);
            } else {
                line = with;
            }
            at += length;
        }
    }
    // Even a text without words gives one empty line, so callers may use back() on the result.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& words, size_t count) {
    std::string text;
    for (size_t k = 0; k < count; ++k) text += (k ? " " : "") + words[k];
    return text;
}

std::vector<std::string> lay_out(std::string_view text, int room, const Width& width) {
    if (width(std::string(text)) <= room) return {std::string(text)};
    const size_t colon = text.find(": ");
    // The lead keeps its colon and the reason skips the space: "Failure: lost" splits at 7 into
    // "Failure:" and "lost".
    const std::string_view lead = colon == std::string_view::npos ? std::string_view{} : text.substr(0, colon + 1);
    const std::string_view reason = colon == std::string_view::npos ? text : text.substr(colon + 2);
    if (!lead.empty() && width(std::string(lead)) <= room && width(std::string(reason)) <= room)
        return {std::string(lead), std::string(reason)};
    std::vector<std::string> lines = wrap(text, room, width);
    if (lines.size() <= message_most_lines) return lines;
    if (!lead.empty()) {
        // The lead's words give way from its end; with none left, the reason alone.
        const std::vector<std::string> words = words_of(lead.substr(0, lead.size() - 1));
        // Three words are tried as 2, 1, then 0 kept; the first attempt already drops one, as the
        // full text has failed.
        for (size_t keep = words.size(); keep-- > 0;) {
            const std::string shortened = keep ? joined(words, keep) + "... " + std::string(reason) : std::string(reason);
            lines = wrap(shortened, room, width);
            if (lines.size() <= message_most_lines) return lines;
        }
    }
    // Not even the reason fits: it is cut.
    lines.resize(message_most_lines);
    while (!lines.back().empty() && width(lines.back() + "...") > room) drop_last_character(lines.back());
    lines.back() += "...";
    return lines;
}

}  // namespace

MessageLines lay_out_message_lines(std::string_view text, int scale, const Width& width) {
    MessageLines laid;
    // Rounds up: scale 3 gives 2, and the room is then (picture_width * 3 - 8) / 2, the padding of
    // 2t taken off both sides.
    laid.text_scale = (scale + 1) / 2;
    laid.room = (picture_width * scale - 4 * laid.text_scale) / laid.text_scale;
    if (!text.empty()) laid.lines = lay_out(text, laid.room, width);
    return laid;
}
