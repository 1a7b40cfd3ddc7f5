/*
 * Walks a file with one forward cursor, through a small chunk buffer, to tell whether it is a
 * `reports` document and where its last complete child ends. ReadProlog has to run first: it
 * leaves the cursor just after the root's start tag, and ReadContent goes on from there. The tag
 * readers answer with a Step that keeps a construct broken off by the end of the file apart from
 * one that is malformed, since the first can be repaired and the second makes the file foreign. A
 * failed read looks like the end of the file to the scan, so Kind turns such verdicts into
 * Unreadable.
 */
#include "reports/combined_layout.h"

#include <cstring>
#include <string>
#include <vector>

namespace reports {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Deeper nesting than any report has: such a file is not one of ours.
constexpr std::size_t kMaxDepth = 256;

// The file's bytes by position, read a chunk at a time; -1 past the end or after a failed read.
class ByteSource {
 public:
  ByteSource(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}

  // The chunk starts at the byte asked for, not at a multiple of kChunk, and a step back refills
  // it. With the first chunk loaded, looking two bytes ahead from 65534 loads a chunk at 65536,
  // and the next look at 65534 loads one from there. The answer is right in either direction; only
  // the cost differs.
  int At(std::uint64_t position) {
    if (position >= size_ || failed_) return -1;
    if (position < chunkStart_ || position >= chunkStart_ + chunk_.size()) Fill(position);
    if (failed_) return -1;
    return static_cast<unsigned char>(chunk_[static_cast<std::size_t>(position - chunkStart_)]);
  }
  bool failed() const noexcept { return failed_; }

 private:
  // Moves the handle's own file pointer, so whoever uses the handle after a scan must seek first.
  void Fill(std::uint64_t position) {
    const std::uint64_t left = size_ - position;
    chunk_.assign(left < kChunk ? static_cast<std::size_t>(left) : kChunk, '\0');
    chunkStart_ = position;
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file_, offset, nullptr, FILE_BEGIN)) {
      failed_ = true;
      return;
    }
    std::size_t done = 0;
    // ReadFile may deliver less than was asked for, hence the loop. A read of no bytes means the
    // file is now shorter than `size_`, which counts as a failure, not as a normal end.
    while (done < chunk_.size()) {
      DWORD read = 0;
      if (!ReadFile(file_, chunk_.data() + done, static_cast<DWORD>(chunk_.size() - done), &read, nullptr) ||
          read == 0) {
        failed_ = true;
        return;
      }
      done += read;
    }
  }

  HANDLE file_;
  // Where reading stops, which may lie before the real end of the file: StartsWithReportsRoot
  // passes at most 4096.
  std::uint64_t size_;
  std::string chunk_;
  std::uint64_t chunkStart_ = 0;
  bool failed_ = false;
};

enum class Step { Done, Cut, Bad };  // Cut: the file ended inside the construct

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameStart(int c) {
  // Bytes from 0x80 up are accepted without decoding, so UTF-8 names pass. The -1 that marks the
  // end matches no class here, which is what stops the loops over names and blanks.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(int c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

class Scanner {
 public:
  Scanner(HANDLE file, std::uint64_t size) : in_(file, size) {}

  // Reads the prolog and the root's start tag.
  CombinedLayoutKind ReadProlog(CombinedLayout& layout) {
    if (Looking("\xEF\xBB\xBF")) pos_ = 3;
    for (;;) {
      SkipSpace();
      if (Peek() < 0) return CutBeforeRoot();
      Step step = Step::Done;
      if (Looking("<?")) {
        step = SkipPast(2, "?>");
      } else if (Looking("<!--")) {
        step = SkipPast(4, "-->");
      } else if (Peek() == '<' && IsNameStart(Peek(1))) {
        std::string name;
        bool empty = false;
        step = ReadStartTag(name, empty);
        if (step == Step::Done) {
          // An empty root, "<reports/>", has no content position to append at, so it is foreign
          // too.
          if (name != "reports" || empty) return Kind(CombinedLayoutKind::Foreign);
          layout.rootContentStart = pos_;
          return CombinedLayoutKind::Ours;
        }
      } else if (CutWithin("<!--") || CutWithin("<?") || CutWithin("<")) {
        return CutBeforeRoot();
      } else {
        // Text before the root ends up here, and so does a document type declaration.
        return Kind(CombinedLayoutKind::Foreign);
      }
      if (step == Step::Cut) return CutBeforeRoot();
      if (step == Step::Bad) return Kind(CombinedLayoutKind::Foreign);
    }
  }

  // Reads the root's content and what follows it.
  CombinedLayoutKind ReadContent(CombinedLayout& layout) {
    // The names of the open elements, root first. A size of 1 means the cursor is directly inside
    // the root.
    std::vector<std::string> open{"reports"};
    while (!open.empty()) {
      const int c = Peek();
      if (c < 0) return Kind(CombinedLayoutKind::Ours);  // cut off inside the root
      // Character data is skipped unchecked, so stray text between reports does not make a file
      // foreign.
      if (c != '<') {
        ++pos_;
        continue;
      }
      Step step = Step::Done;
      if (Looking("<!--")) {
        step = SkipPast(4, "-->");
      } else if (Looking("<![CDATA[")) {
        step = SkipPast(9, "]]>");
      } else if (Looking("<?")) {
        step = SkipPast(2, "?>");
      } else if (CutWithin("<!--") || CutWithin("<![CDATA[") || CutWithin("</")) {
        step = Step::Cut;
      } else if (Peek(1) == '/') {
        std::string name;
        step = ReadEndTag(name);
        if (step == Step::Done) {
          if (name != open.back()) return Kind(CombinedLayoutKind::Foreign);
          open.pop_back();
          // Only an element directly under the root moves this mark. In
          // "<reports><report><a/></report></reports>" the "<a/>" ends at 21 with two names open
          // and is ignored, "</report>" sets the mark to 30, and "</reports>" empties the stack
          // and leaves it there.
          if (open.size() == 1) layout.lastChildEnd = pos_;
        }
      } else {
        std::string name;
        bool empty = false;
        step = ReadStartTag(name, empty);
        if (step == Step::Done) {
          if (!empty) open.push_back(std::move(name));
          if (empty && open.size() == 1) layout.lastChildEnd = pos_;
          if (open.size() > kMaxDepth) return Kind(CombinedLayoutKind::Foreign);
        }
      }
      // A cut keeps the file ours, with `rootClosed` still false and `lastChildEnd` at the last
      // child that was complete.
      if (step == Step::Cut) return Kind(CombinedLayoutKind::Ours);
      if (step == Step::Bad) return Kind(CombinedLayoutKind::Foreign);
    }
    layout.rootClosed = true;
    // After the root only blanks, comments and processing instructions may follow.
    for (;;) {
      SkipSpace();
      if (Peek() < 0) break;
      // Starts as Bad so that anything not recognised below, such as text or a second root, makes
      // the file foreign.
      Step step = Step::Bad;
      if (Looking("<!--")) {
        step = SkipPast(4, "-->");
      } else if (Looking("<?")) {
        step = SkipPast(2, "?>");
      } else if (CutWithin("<!--") || CutWithin("<?")) {
        step = Step::Cut;
      }
      if (step == Step::Bad) return Kind(CombinedLayoutKind::Foreign);
      if (step == Step::Cut) break;
    }
    return Kind(CombinedLayoutKind::Ours);
  }

 private:
  int Peek(std::uint64_t ahead = 0) { return in_.At(pos_ + ahead); }

  CombinedLayoutKind Kind(CombinedLayoutKind kind) const {
    return in_.failed() ? CombinedLayoutKind::Unreadable : kind;
  }
  CombinedLayoutKind CutBeforeRoot() const { return Kind(CombinedLayoutKind::CutBeforeRoot); }

  bool Looking(const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
      if (Peek(i) != static_cast<unsigned char>(text[i])) return false;
    }
    return true;
  }
  // True when the file ends before `text` does and what is left is a beginning of it.
  bool CutWithin(const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
      const int c = Peek(i);
      // At least one byte must have matched: "<!-" at the end is a cut comment, while an end with
      // nothing left is not a cut.
      if (c < 0) return i > 0;
      if (c != static_cast<unsigned char>(text[i])) return false;
    }
    return false;
  }
  void SkipSpace() {
    while (IsSpace(Peek())) ++pos_;
  }
  // Skips `opening` bytes, then everything up to and including `terminator`.
  Step SkipPast(std::size_t opening, const char* terminator) {
    // The opening is passed before the search begins, so the dashes of "<!-->" cannot serve as the
    // comment's end as well.
    pos_ += opening;
    const std::size_t length = std::strlen(terminator);
    for (;;) {
      if (Peek() < 0) return Step::Cut;
      if (Looking(terminator)) {
        pos_ += length;
        return Step::Done;
      }
      ++pos_;
    }
  }
  Step ReadName(std::string& name) {
    name.clear();
    if (Peek() < 0) return Step::Cut;
    if (!IsNameStart(Peek())) return Step::Bad;
    while (IsNameChar(Peek())) name += static_cast<char>(Peek()), ++pos_;
    // A name that touches the end of the file may have lost characters, so it is cut even if it
    // looks whole.
    return Peek() < 0 ? Step::Cut : Step::Done;
  }
  // At "<": the name, the attributes and ">" or "/>".
  Step ReadStartTag(std::string& name, bool& empty) {
    ++pos_;
    if (Step step = ReadName(name); step != Step::Done) return step;
    for (;;) {
      // Taken before the blanks are skipped, because an attribute needs one in front of it:
      // a="1"b="2" is malformed.
      const bool spaced = IsSpace(Peek());
      SkipSpace();
      const int c = Peek();
      if (c < 0) return Step::Cut;
      if (c == '>' || c == '/') {
        if (c == '/' && Peek(1) != '>') return Peek(1) < 0 ? Step::Cut : Step::Bad;
        empty = c == '/';
        pos_ += empty ? 2 : 1;
        return Step::Done;
      }
      if (!spaced) return Step::Bad;
      std::string attribute;
      if (Step step = ReadName(attribute); step != Step::Done) return step;
      SkipSpace();
      if (Peek() < 0) return Step::Cut;
      if (Peek() != '=') return Step::Bad;
      ++pos_;
      SkipSpace();
      const int quote = Peek();
      if (quote < 0) return Step::Cut;
      if (quote != '"' && quote != '\'') return Step::Bad;
      // The value ends at the same kind of quote that opened it. A ">" inside is allowed and does
      // not end the tag; a "<" is malformed.
      for (++pos_;;) {
        const int v = Peek();
        if (v < 0) return Step::Cut;
        if (v == '<') return Step::Bad;
        ++pos_;
        if (v == quote) break;
      }
    }
  }
  // At "</": the name and ">".
  Step ReadEndTag(std::string& name) {
    pos_ += 2;
    if (Step step = ReadName(name); step != Step::Done) return step;
    SkipSpace();
    if (Peek() < 0) return Step::Cut;
    if (Peek() != '>') return Step::Bad;
    ++pos_;
    return Step::Done;
  }

  ByteSource in_;
  std::uint64_t pos_ = 0;
};

}  // namespace

CombinedLayout ReadCombinedLayout(HANDLE file, std::uint64_t size) {
  CombinedLayout layout;
  Scanner scanner(file, size);
  layout.kind = scanner.ReadProlog(layout);
  if (layout.kind == CombinedLayoutKind::Ours) layout.kind = scanner.ReadContent(layout);
  return layout;
}

bool StartsWithReportsRoot(HANDLE file, std::uint64_t size) {
  CombinedLayout layout;
  // The prolog of one of our files is two lines: its head is enough (a longer prolog fails here, and
  // the caller then reads the whole file).
  constexpr std::uint64_t kHead = 4096;
  Scanner scanner(file, size < kHead ? size : kHead);
  // Cut, foreign and unreadable heads all give false, so false alone does not mean that the file
  // is not ours.
  return scanner.ReadProlog(layout) == CombinedLayoutKind::Ours;
}

}  // namespace reports
