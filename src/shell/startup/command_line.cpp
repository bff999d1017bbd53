#include "shell/startup/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <string_view>

#include "board/input_ports.h"

namespace {

enum class OptionKind {
    help,
    version,
    named_switch,
    switch_byte,
    high_score,
    run_ahead,
    replay_file,  // --record, --playback, --verify
    video_file,
    video_scale,
    video_lossless,
};

// A value a named option may take, and what it stands for: the switch bits of a
// named switch, 1 for --hiscore on, the frames of --run-ahead.
struct Choice {
    std::string_view text;
    uint8_t bits;
};

struct Option {
    std::string_view name;  // without its "--"
    OptionKind kind;
    uint8_t mask = 0;                  // the switch bits the option sets
    std::span<const Choice> choices{};  // a named option's values
};

constexpr Choice ships_choices[] = {{"3", 0}, {"4", 1}, {"5", 2}, {"6", 3}};
constexpr Choice bonus_choices[] = {{"1000", dip_bonus_at_1000}, {"1500", 0}};
constexpr Choice coin_info_choices[] = {{"on", 0}, {"off", dip_coin_info_hidden}};
constexpr Choice high_score_choices[] = {{"on", 1}, {"off", 0}};
constexpr Choice run_ahead_choices[] = {{"0", 0}, {"1", 1}, {"2", 2}};
constexpr Choice video_scale_choices[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};

constexpr Option options[] = {
    {"help", OptionKind::help},
    {"version", OptionKind::version},
    {"ships", OptionKind::named_switch, dip_extra_ships, ships_choices},
    {"bonus", OptionKind::named_switch, dip_bonus_at_1000, bonus_choices},
    {"coin-info", OptionKind::named_switch, dip_coin_info_hidden, coin_info_choices},
    {"dips", OptionKind::switch_byte, dip_switch_bits},
    {"hiscore", OptionKind::high_score, 0, high_score_choices},
    {"run-ahead", OptionKind::run_ahead, 0, run_ahead_choices},
    {"record", OptionKind::replay_file},
    {"playback", OptionKind::replay_file},
    {"verify", OptionKind::replay_file},
    {"video", OptionKind::video_file},
    {"video-scale", OptionKind::video_scale, 0, video_scale_choices},
    {"video-lossless", OptionKind::video_lossless},
};

// A file's name, as a value.
constexpr bool takes_a_file(OptionKind kind) { return kind == OptionKind::replay_file || kind == OptionKind::video_file; }
// The options that stand alone.
constexpr bool takes_no_value(OptionKind kind) {
    return kind == OptionKind::help || kind == OptionKind::version || kind == OptionKind::video_lossless;
}

// The options that set DIP switches, of which each may be given once.
constexpr bool sets_switches(OptionKind kind) {
    return kind == OptionKind::named_switch || kind == OptionKind::switch_byte;
}

consteval bool choices_fit_their_masks() {
    for (const Option& option : options)
        for (const Choice& choice : option.choices)
            if (sets_switches(option.kind) &&
                ((choice.bits & ~option.mask) != 0 || (option.mask & ~dip_switch_bits) != 0))
                return false;
    return true;
}
static_assert(choices_fit_their_masks());

bool is_sound_switch(const char* arg) { return arg[0] == 's'; }

// atoi's reading of a number (leading blanks, sign, digits; anything else is 0),
// without its undefined behaviour on overflow: strtoll saturates instead. Only the
// low 8 bits are used, and those agree with atoi wherever atoi is defined.
uint8_t low_byte_of_number(const char* arg) {
    const long long value = std::strtoll(arg, nullptr, 10);
    return static_cast<uint8_t>(static_cast<unsigned long long>(value));
}

// getopt_long reads the names as C strings.
consteval bool names_end_in_nul() {
    for (const Option& option : options)
        if (option.name.data()[option.name.size()] != '\0')
            return false;
    return true;
}
static_assert(names_end_in_nul());

constexpr int first_option_code = 0x100;

const Option* find_option(std::string_view name) {
    for (const Option& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

// "0x" and one or two hex digits, with no bit set outside the switches.
std::optional<uint8_t> read_switch_byte(std::string_view text) {
    if (!(text.starts_with("0x") || text.starts_with("0X")))
        return std::nullopt;
    const std::string_view digits = text.substr(2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || digits.size() > 2 || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    if ((value & ~unsigned{dip_switch_bits}) != 0)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::optional<uint8_t> read_value(const Option& option, std::string_view text) {
    if (option.kind == OptionKind::switch_byte)
        return read_switch_byte(text);
    for (const Choice& choice : option.choices)
        if (choice.text == text)
            return choice.bits;
    return std::nullopt;
}

// What an option's value may be, as the error line says it: "3, 4, 5 or 6".
std::string allowed_values(const Option& option) {
    if (option.kind == OptionKind::switch_byte)
        return "a byte 0xNN with only bits 0, 1, 3 and 7 set, such as 0x8B";
    std::string text;
    for (size_t k = 0; k < option.choices.size(); ++k) {
        if (k > 0)
            text += k + 1 == option.choices.size() ? " or " : ", ";
        text += option.choices[k].text;
    }
    return text;
}

std::string option_names() {
    std::string text;
    for (size_t k = 0; k < std::size(options); ++k) {
        if (k > 0)
            text += k + 1 == std::size(options) ? " and " : ", ";
        text += "--";
        text += options[k].name;
    }
    return text;
}

// A word from the command line as the error line shows it: control characters as
// \xNN, so that the message stays one line on the terminal.
std::string shown(std::string_view word) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

CommandLine refused(std::string why) {
    CommandLine result;
    result.action = CommandAction::usage_error;
    result.error = "vexmoor: " + why;
    return result;
}

}  // namespace

CommandLine read_command_line(int argc, const char* const argv[]) {
    // getopt_long's table: every option by its full name, the value in its own
    // word or after "=". Its codes stay clear of getopt's own (-1, 1, ':', '?').
    static const auto long_options = [] {
        std::array<::option, std::size(options) + 1> table{};
        for (size_t k = 0; k < std::size(options); ++k) {
            const bool plain = takes_no_value(options[k].kind);
            table[k] = {options[k].name.data(), plain ? no_argument : required_argument, nullptr,
                        first_option_code + static_cast<int>(k)};
        }
        return table;
    }();

    const char* positional[2] = {};
    size_t positionals = 0;
    bool given[std::size(options)] = {};
    uint8_t switch_byte = 0;   // from --dips
    uint8_t named_mask = 0;    // the bits the named switches set, and their values
    uint8_t named_bits = 0;
    bool keep_high_score = true;
    uint8_t run_ahead_frames = 0;
    ReplayRequest::Kind replay = ReplayRequest::Kind::none;
    std::string_view replay_file, video_file;
    uint8_t video_scale = 3;
    bool video_lossless = false;

    // The option string "-:": with "-", the words that are no options come back in
    // order as code 1 (argv is never permuted, whatever POSIXLY_CORRECT says); with
    // ":", a missing value comes back as ':' and getopt prints nothing itself.
    // optind 0 starts a new scan.
    opterr = 0;
    optind = 0;
    for (;;) {
        const int at = std::max(optind, 1);  // the word getopt_long reads next
        if (at >= argc || argv[at] == nullptr)
            break;
        const std::string_view word = argv[at];
        // One dash is no option here: "-1" is a game number as atoi reads it, and
        // getopt would take it for short options. "--" alone, which would end
        // getopt's options, is an unknown option.
        if (word.starts_with('-') && !word.starts_with("--")) {
            if (positionals < std::size(positional))
                positional[positionals++] = argv[at];
            optind = at + 1;
            continue;
        }
        const std::string_view typed = word.substr(0, word.find('='));  // "--name"
        if (typed == "--")
            return refused("unknown option --; the options are " + option_names());

        // getopt_long takes argv without const only to permute it, which "-" rules out.
        const int code = getopt_long(argc, const_cast<char* const*>(argv), "-:", long_options.data(), nullptr);
        if (code == -1)
            break;
        if (code == 1) {
            if (positionals < std::size(positional))
                positional[positionals++] = argv[at];
            continue;
        }
        // getopt_long takes an unambiguous abbreviation for the whole name; only the
        // whole name is an option here.
        const Option* option = find_option(typed.substr(2));
        if (option == nullptr)
            return refused("unknown option " + shown(typed) + "; the options are " + option_names());

        if (option->kind == OptionKind::video_lossless) {
            if (code == '?')  // a value given with "="
                return refused(std::string(typed) + " takes no value");
            if (std::exchange(given[option - options], true))
                return refused(std::string(typed) + " is given twice; it may be given once");
            video_lossless = true;
            continue;
        }
        if (option->kind == OptionKind::help || option->kind == OptionKind::version) {
            if (code == '?')  // a value given with "="
                return refused(std::string(typed) + " takes no value");
            CommandLine result;
            result.action = option->kind == OptionKind::help ? CommandAction::help : CommandAction::version;
            return result;
        }

        std::optional<std::string_view> value;
        // No value of any option begins with "--": such a word is the next option,
        // and this one has none.
        if (code != ':' && optarg != nullptr &&
            (typed.size() < word.size() || !std::string_view(optarg).starts_with("--")))
            value = optarg;
        bool& seen = given[option - options];
        if (seen)
            return refused(std::string(typed) + " is given twice; " +
                           (sets_switches(option->kind) ? "each switch option may be given once"
                                                        : "it may be given once"));
        seen = true;
        if (takes_a_file(option->kind)) {
            if (!value || value->empty()) return refused(std::string(typed) + " takes a file's name");
            if (option->kind == OptionKind::video_file) {
                video_file = *value;
                continue;
            }
            if (replay != ReplayRequest::Kind::none)
                return refused("--record, --playback and --verify go one at a time");
            replay = typed == "--record" ? ReplayRequest::Kind::record
                     : typed == "--playback" ? ReplayRequest::Kind::playback : ReplayRequest::Kind::verify;
            replay_file = *value;
            continue;
        }
        const std::optional<uint8_t> bits = value ? read_value(*option, *value) : std::nullopt;
        if (!bits) {
            std::string why = std::string(typed) + " takes " + allowed_values(*option);
            if (value)
                why += ", not \"" + shown(*value) + "\"";
            return refused(why);
        }
        if (option->kind == OptionKind::high_score) {
            keep_high_score = *bits != 0;
        } else if (option->kind == OptionKind::run_ahead) {
            run_ahead_frames = *bits;
        } else if (option->kind == OptionKind::video_scale) {
            video_scale = *bits;
        } else if (option->kind == OptionKind::switch_byte) {
            switch_byte = *bits;
        } else {
            named_mask |= option->mask;
            named_bits |= *bits;
        }
    }

    const auto given_as = [&](std::string_view name) { return given[find_option(name) - options]; };
    if (given_as("video") && replay != ReplayRequest::Kind::playback) return refused("--video goes with --playback");
    if ((given_as("video-scale") || given_as("video-lossless")) && !given_as("video"))
        return refused(std::string(given_as("video-scale") ? "--video-scale" : "--video-lossless") + " goes with --video");

    CommandLine result;
    result.replay = replay == ReplayRequest::Kind::playback && given_as("video") ? ReplayRequest::Kind::video : replay;
    result.replay_file = replay_file;
    result.video_file = video_file;
    result.video_scale = video_scale;
    result.video_lossless = video_lossless;
    result.switches_given = given_as("ships") || given_as("bonus") || given_as("coin-info") || given_as("dips");
    result.dip_switches = static_cast<uint8_t>((switch_byte & ~named_mask) | named_bits);
    result.keep_high_score = keep_high_score;
    result.run_ahead_frames = run_ahead_frames;
    if (positionals > 0) {
        if (is_sound_switch(positional[0]))
            result.sound_enabled = 1;
        else
            result.game_variant = low_byte_of_number(positional[0]), result.game_given = true;
        if (positionals > 1 && is_sound_switch(positional[1]))
            result.sound_enabled = 1;
    }
    if (result.game_variant > 4)
        result.game_variant = 0;
    return result;
}
