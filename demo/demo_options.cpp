/*
 * Turns the command line into a DemoOptions, or into a message saying why it cannot be used.
 * ParseDemoOptions walks the arguments from left to right and hands their values to small helpers
 * that return false on bad input. ToSerial, ToLabel and ToNumber check single values, ParseStick
 * takes a stick apart, and SplitAt first cuts the time off a plug or pull, so that --plug shares
 * the stick syntax of --stick. The first thing refused ends the parse, and the options are handed
 * over only after the last argument.
 */
#include "demo/demo_options.h"

#include <cwchar>
#include <cwctype>

namespace demo {
namespace {

// Both limits are also spelled out in ParseStick's error messages, so a change here has to be made
// there too.
constexpr std::size_t kMaxSerial = 20;
constexpr std::size_t kMaxLabel = 11;

// A serial the simulated stick reports in its descriptor: single-byte, printable, no separators.
bool ToSerial(const std::wstring& text, std::string* serial) {
  if (text.empty() || text.size() > kMaxSerial) return false;
  serial->clear();
  for (wchar_t c : text) {
    // iswalnum follows the locale and may accept letters beyond ASCII. The range check shuts those
    // out, so the cast to char below loses nothing.
    if (!std::iswalnum(c) || c > 0x7F) return false;
    serial->push_back(static_cast<char>(c));
  }
  return true;
}

// Checks the whole text before it writes to `label`, so a refused value leaves the label as it
// was. A space passes, and "backup" is stored as "BACKUP".
bool ToLabel(const std::wstring& text, std::wstring* label) {
  if (text.empty() || text.size() > kMaxLabel) return false;
  for (wchar_t c : text)
    if (c < 0x20 || c > 0x7E || std::wcschr(L"\"*+,./:;<=>?[\\]|", c)) return false;
  *label = text;
  for (wchar_t& c : *label) c = static_cast<wchar_t>(std::towupper(c));
  return true;
}

// "FILE[,serial=S][,label=L]"
bool ParseStick(const std::wstring& text, DemoStick* stick, std::wstring* error) {
  // The first comma ends the file name. Without one, find gives npos, substr takes the whole text
  // and the loop below is skipped.
  std::size_t comma = text.find(L',');
  stick->imageFile = text.substr(0, comma);
  if (stick->imageFile.empty()) {
    *error = L"--stick needs an image file";
    return false;
  }
  // Each round takes the part between two commas. In "a.img,serial=AB1,label=x" the commas are at
  // 5 and 16, so the first part is 16 - 5 - 1 = 10 characters, "serial=AB1". A trailing comma
  // leaves an empty part, which is refused as unknown.
  while (comma != std::wstring::npos) {
    const std::size_t next = text.find(L',', comma + 1);
    const std::wstring part =
        text.substr(comma + 1, next == std::wstring::npos ? std::wstring::npos : next - comma - 1);
    comma = next;
    const std::size_t equals = part.find(L'=');
    const std::wstring key = part.substr(0, equals);
    // A part without "=" gets an empty value, so a bare "serial" is refused just as "serial=" is.
    const std::wstring value = equals == std::wstring::npos ? std::wstring() : part.substr(equals + 1);
    if (key == L"serial") {
      if (!ToSerial(value, &stick->serial)) {
        *error = L"serial=" + value + L": 1 to 20 letters and digits";
        return false;
      }
    } else if (key == L"label") {
      if (!ToLabel(value, &stick->label)) {
        *error = L"label=" + value + L": 1 to 11 characters a FAT label may hold";
        return false;
      }
    } else {
      *error = L"--stick " + text + L": unknown part " + part;
      return false;
    }
  }
  return true;
}

bool ToNumber(const std::wstring& text, int* number) {
  // Six digits allow at most 999999, so the sum below cannot overflow an int. Leading zeros count
  // as digits too. A sign is not a digit, which leaves only numbers from 0 up.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  *number = value;
  return true;
}

// "TEXT@SECONDS": the text and the seconds after the start.
bool SplitAt(const std::wstring& text, std::wstring* what, int* seconds) {
  // Searching from the end lets a path contain an @ of its own. The text before it may come out
  // empty; ParseStick and ToSerial refuse that afterwards.
  const std::size_t at = text.rfind(L'@');
  if (at == std::wstring::npos || !ToNumber(text.substr(at + 1), seconds)) return false;
  *what = text.substr(0, at);
  return true;
}

}  // namespace

// --stick, --plug and --pull add up when repeated, while for the other options that take a value
// the last one wins.
ParsedOptions ParseDemoOptions(const std::vector<std::wstring>& arguments) {
  ParsedOptions parsed;
  DemoOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    // Takes the next argument as the value, whatever it looks like, and moves `i` past it so that
    // the loop does not read it as an option. `argument` is bound to the element and not to the
    // index, so messages written after the move still name the option.
    auto value = [&](std::wstring* out) {
      if (i + 1 >= arguments.size()) {
        parsed.error = argument + L" needs a value";
        return false;
      }
      *out = arguments[++i];
      return true;
    };
    std::wstring text;
    if (argument == L"--stick") {
      DemoStick stick;
      // Whichever of the two calls fails has already set the error.
      if (!value(&text) || !ParseStick(text, &stick, &parsed.error)) return parsed;
      options.sticks.push_back(std::move(stick));
    } else if (argument == L"--algorithm") {
      int number = 0;
      if (!value(&text)) return parsed;
      if (!ToNumber(text, &number)) {
        parsed.error = L"--algorithm " + text + L": a method's number";
        return parsed;
      }
      options.algorithm = number;
    } else if (argument == L"--format") {
      options.format = true;
    } else if (argument == L"--report-folder") {
      if (!value(&options.reportFolder)) return parsed;
      // An argument can be present and still be empty, as "" in quotes is, so having a value is
      // not enough.
      if (options.reportFolder.empty()) {
        parsed.error = L"--report-folder needs a folder";
        return parsed;
      }
    } else if (argument == L"--erase-all") {
      options.eraseAll = true;
    } else if (argument == L"--quit-when-done") {
      options.quitWhenDone = true;
    } else if (argument == L"--abort-after") {
      int seconds = 0;
      if (!value(&text)) return parsed;
      if (!ToNumber(text, &seconds)) {
        parsed.error = L"--abort-after " + text + L": a number of seconds";
        return parsed;
      }
      options.abortAfterSeconds = seconds;
    } else if (argument == L"--plug") {
      DemoPlug plug;
      std::wstring stick;
      if (!value(&text)) return parsed;
      if (!SplitAt(text, &stick, &plug.atSeconds)) {
        parsed.error = L"--plug " + text + L": FILE[,serial=S][,label=L]@SECONDS";
        return parsed;
      }
      if (!ParseStick(stick, &plug.stick, &parsed.error)) return parsed;
      options.plugs.push_back(std::move(plug));
    } else if (argument == L"--pull") {
      DemoPull pull;
      std::wstring serial;
      if (!value(&text)) return parsed;
      if (!SplitAt(text, &serial, &pull.atSeconds) || !ToSerial(serial, &pull.serial)) {
        parsed.error = L"--pull " + text + L": SERIAL@SECONDS";
        return parsed;
      }
      // rfind with position 0 is a prefix test. The "=" belongs to the prefix, so "--start-autox"
      // falls through to the unknown arguments.
      options.pulls.push_back(std::move(pull));
    } else if (argument == L"--start-auto" || argument.rfind(L"--start-auto=", 0) == 0) {
      options.startAuto = true;
      // "--start-auto" has 12 characters, so anything longer has the "=" at index 12 and its
      // number from 13 on. "--start-auto=" leaves an empty number, which ToNumber refuses; without
      // "=" the delay stays unset.
      if (argument.size() > 12) {
        int seconds = 0;
        if (!ToNumber(argument.substr(13), &seconds)) {
          parsed.error = argument + L": the countdown in seconds";
          return parsed;
        }
        options.startAutoDelay = seconds;
      }
    } else {
      parsed.error = L"unknown argument " + argument;
      return parsed;
    }
  }
  parsed.options = std::move(options);
  return parsed;
}

// The parser does not read this text, so a new or changed option has to be entered both here and
// in ParseDemoOptions.
std::wstring DemoUsage() {
  return L"PerimoDemo.exe [--stick FILE[,serial=S][,label=L]]... [--algorithm N] [--format]\n"
         L"               [--report-folder DIR] [--erase-all] [--quit-when-done] [--abort-after SECONDS]\n"
         L"               [--plug FILE[,...]@SECONDS]... [--pull SERIAL@SECONDS]... [--start-auto[=SECONDS]]\n\n"
         L"--stick            an image file as a stick (replaces the three default sticks)\n"
         L"--algorithm        the erasure method's number\n"
         L"--format           format and label each stick after a successful erasure\n"
         L"--report-folder    where the erasure reports go\n"
         L"--erase-all        start every listed stick at once, without the warning\n"
         L"--quit-when-done   close when every erasure has ended, without any prompt; exit code 0 only when\n"
         L"                   every stick was listed, erased and reported, else 1 (2: unusable command line)\n"
         L"--abort-after      abort every running erasure after that many seconds\n"
         L"--plug FILE[,serial=S][,label=L]@SECONDS   plug an image stick that many seconds after the start\n"
         L"--pull SERIAL@SECONDS   pull the stick with that serial that many seconds after the start\n"
         L"--start-auto[=SECONDS]  an erasure station: sticks that arrive start after the countdown";
}

}  // namespace demo
