/*
 * Formats a line, sends it to the debugger and, if a path is set, appends it with local time and
 * thread id to that file as UTF-8. One mutex guards both the path and the appending, so lines from
 * several threads do not mix.
 */
#include "framework/trace.h"

#include <windows.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "framework/text_format.h"
#include "framework/unique_resource.h"

namespace framework {
namespace {

// Created on first use, so tracing works even during static initialisation.
std::mutex& TraceMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read and changed only with TraceMutex held.
std::wstring& TraceFilePath() {
  static std::wstring path;
  return path;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call only measures. The length is passed explicitly, so no terminating null is
  // counted or written.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 0, '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

void AppendToFile(const std::wstring& path, const std::wstring& line) {
  // Append access puts each write at the end of the file, and a file that does not exist is
  // created.
  unique_hfile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;  // diagnostics never fail the program
  const std::string bytes = ToUtf8(line);
  DWORD written = 0;
  ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void Trace(const wchar_t* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::wstring line = FormatTextV(format, arguments);
  va_end(arguments);
  if (line.empty() || line.back() != L'\n') line += L'\n';
  ::OutputDebugStringW(line.c_str());

  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  const std::wstring stamped =
      FormatText(L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                 now.wSecond, now.wMilliseconds, ::GetCurrentThreadId()) +
      line;
  // Taken after formatting, so threads wait only for the file work.
  std::lock_guard<std::mutex> guard(TraceMutex());
  if (!TraceFilePath().empty()) AppendToFile(TraceFilePath(), stamped);
}

void SetTraceFile(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(TraceMutex());
  TraceFilePath() = path;
}

}  // namespace framework
