/*
 * Turns the arguments of --store, --search and --list into a CommandLine, and runs a search
 * request once a store is open. The parsers touch no store: each fills a StoreRequest or returns a
 * wrong command line at the first argument it can't accept. The --store parser handles only its
 * own two arguments and hands the rest to a callback, so FILE is attached after the option has
 * been parsed. The search runner later reads the words and flags which the search parser left in
 * the request.
 */
#include "shell_options.hpp"

#include <ostream>
#include <string>

#include "platform/base/visible_text.hpp"
#include "search_words.hpp"

namespace quill {

namespace {

CommandLine wrong(std::string problem) { return wrong_command_line(std::move(problem)); }

bool is_null_option(std::string_view arg) { return arg == "--null" || arg == "-0"; }

}  // namespace

CommandLine parse_store_prefix(
    const std::vector<std::string_view>& args,
    const std::function<CommandLine(const std::vector<std::string_view>&)>& parse_rest) {
  if (args.size() < 2) return wrong("--store takes one FILE, then an option");
  if (args[1].empty()) return wrong("--store: the FILE is empty");
  if (args.size() < 3)
    return wrong("--store FILE goes before an option, which it makes work on FILE (say --store " +
                 visible_text(args[1]) + " --list)");
  // Drops --store and FILE, so the option lands at index 0, where the parsers here expect it.
  const std::vector<std::string_view> rest(args.begin() + 2, args.end());
  if (rest[0] == "--store") return wrong("--store is given twice");
  CommandLine line = parse_rest(rest);
  // Only a request gets the store; any other kind, such as a wrong command line, passes through
  // unchanged.
  if (line.kind == CommandLine::Kind::request) line.store_file = std::string(args[1]);
  return line;
}

CommandLine parse_search_arguments(const std::vector<std::string_view>& args) {
  if (args.size() < 2) return wrong("--search takes at least one WORD");
  CommandLine line;
  line.kind = CommandLine::Kind::request;
  StoreRequest& request = line.request;
  request.command = StoreCommand::search;
  request.argument = std::string(args[1]);
  bool options_begun = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Both spellings of an option lead to one flag, so "-i --ignore-case" counts as given twice.
    bool* flag = nullptr;
    if (arg == "--fuzzy") flag = &request.fuzzy;
    else if (arg == "--names") flag = &request.names;
    else if (arg == "--ignore-case" || arg == "-i") flag = &request.ignore_case;
    else if (is_null_option(arg)) flag = &request.null_ends;
    if (flag) {
      if (*flag) return wrong("--search: " + visible_text(arg) + " is given twice");
      *flag = true;
      options_begun = true;
      continue;
    }
    // The size test lets "-" alone and an empty argument through as words, and guards arg[0].
    if (arg.size() > 1 && arg[0] == '-')
      return wrong("--search: unknown option " + visible_text(arg) +
                   " (it takes --fuzzy, --names, --ignore-case and --null after the words)");
    if (options_begun)
      return wrong("--search: the words go before the options (" + visible_text(arg) + ")");
    request.more_words.emplace_back(arg);
  }
  return line;
}

CommandLine parse_list_arguments(const std::vector<std::string_view>& args) {
  CommandLine line;
  line.kind = CommandLine::Kind::request;
  line.request.command = StoreCommand::list;
  if (args.size() == 1) return line;
  if (args.size() == 2 && is_null_option(args[1])) {
    line.request.null_ends = true;
    return line;
  }
  // Names the first argument that doesn't fit: for "--list --null x" that is x, for "--list x"
  // also x.
  const std::string_view extra = is_null_option(args[1]) ? args[2] : args[1];
  return wrong("--list takes only --null (" + visible_text(extra) + ")");
}

int run_search_request(NoteStore& store, const StoreRequest& request, std::ostream& out,
                       std::ostream& err) {
  // The first word is always present, even if empty, which meets SearchWords' need for at least
  // one.
  std::vector<std::string> given{request.argument};
  given.insert(given.end(), request.more_words.begin(), request.more_words.end());
  std::vector<std::string> words;
  for (const std::string& utf8 : given) {
    words.push_back(search_word_from_utf8(utf8));
    // A notice doesn't stop the search or change the exit status.
    if (!request.fuzzy)
      if (const std::string notice = blank_in_word_notice(utf8, words.back()); !notice.empty())
        err << "quillery: " << notice << "\n";
  }
  const SearchWords search(words, request.fuzzy ? SearchStyle::fuzzy : SearchStyle::exact,
                           request.ignore_case ? LetterCase::either : LetterCase::as_given);
  const auto report = request.names ? SearchReport::names : SearchReport::lines;
  const auto name_end = request.null_ends ? NameEnd::nul : NameEnd::usual;
  return search_store(store, search, report, out, name_end) > 0 ? 0 : 1;
}

}  // namespace quill
