/* TVRVelmorad.dll, the shredding engine: overwrites a whole disk (or an image file) pass by pass and
 * reads every pass back. All exports and callbacks use the stdcall convention and are exported under
 * their undecorated names in both the 64-bit and the 32-bit DLL.
 *
 * Every erasure starts with a capacity probe (offset-stamped sectors across the whole disk, read back)
 * so that a stick that claims more than it holds fails whatever the method; then each pass is written
 * and verified by reading the whole disk back through a freshly opened unbuffered handle. */
#ifndef TVRVELMORAD_H
#define TVRVELMORAD_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of TVRRMShred and TVRShredTarget. */
enum TVRShredResult {
  TVR_SHRED_OK = 200,               /* every pass written and verified */
  TVR_SHRED_ABORTED = -3,           /* the abort flag was set; no write is left in flight */
  TVR_SHRED_MEDIA_FAILURE = -4,     /* verification mismatch, read error, or a capacity that does not hold */
  TVR_SHRED_WRITE_ERROR = -5,       /* a write failed or was cut short; also a disk removed during the job */
  TVR_SHRED_WRITE_PROTECTED = -6,   /* the medium is write-protected */
  TVR_SHRED_ACCESS_DENIED = -7,     /* not an administrator, or another program holds the disk open */
  TVR_SHRED_REFUSED_DISK = -8,      /* the disk holds Windows, a page file or the engine or program
                                       itself, or the given drive letter does not lie on it; also a
                                       target that is neither a disk nor a file (a folder) or has
                                       nothing to erase (an empty file) */
  TVR_SHRED_UNKNOWN_ALGORITHM = -9, /* no method has that number */
  TVR_SHRED_DISK_NOT_FOUND = -10,   /* no disk or file of that number or path */
  TVR_SHRED_VOLUME_IN_USE = -11,    /* a volume of the disk stayed locked by another program */
  TVR_SHRED_INTERNAL_ERROR = -12,   /* out of memory, no system random numbers, or an invalid argument */
  TVR_SHRED_TARGET_IN_USE = -13     /* another erasure of the same disk or file is running (in this or
                                       another process); nothing was written, and that one goes on */
};

/* Progress: code 0..100 is the percent of the whole job (all passes and their verification), never
 * decreasing; bytesLeft counts the bytes still to write or read over the whole job; speed is MB/s
 * (1 MB = 1048576 bytes) that the device acknowledged over the last seconds. Called at least once a
 * second and once with 100 at the end of a successful job. */
typedef void(__stdcall* TVRProgressCallback)(void* context, unsigned int id, int code, unsigned long long bytesLeft,
                                             unsigned long long reserved, double speed);

/* CreateFileW, for the program's disk queries. */
HANDLE __stdcall TVRCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templateFile);

/* Write passes of a method, or 0 for a number that is no method. */
int __stdcall TVRGetNrOfRounds(int algorithm);

/* Erases \\.\PhysicalDrive<deviceNumber>. driveLetter (0 when none) must lie on that disk. Every
 * volume on the disk is locked and dismounted first and stays locked until the end. option must be 0.
 * abortFlag is polled between chunks and while the device flushes; the erasure stops when it becomes
 * non-zero. One erasure per disk at a time: a second one is refused with TVR_SHRED_TARGET_IN_USE. */
int __stdcall TVRRMShred(wchar_t driveLetter, unsigned int deviceNumber, int algorithm, TVRProgressCallback callback,
                         void* context, int option, const volatile unsigned char* abortFlag);

/* The same passes, progress, abort and results on a file or device path (image files, virtual disks).
 * A device path must name a whole disk, which is then erased as TVRRMShred erases it (same refusals,
 * same volume locks); a volume or partition is refused. id is handed to the callback. option must be 0. */
int __stdcall TVRShredTarget(const wchar_t* path, unsigned int id, int algorithm, TVRProgressCallback callback,
                             void* context, int option, const volatile unsigned char* abortFlag);

/* For tests only: called after each pass has been written and flushed, before it is verified, with the
 * pass's pattern: kind 0 = fixed (pattern[offset % period], period 1 or 3), 1 = a random stream,
 * 2 = the complement of the latest random pass. Process-wide; null switches it off. */
typedef void(__stdcall* TVRPassObserver)(void* context, unsigned int passIndex, unsigned int passCount, int kind,
                                         const unsigned char* pattern, unsigned int period);
void __stdcall TVRSetPassObserver(TVRPassObserver observer, void* context);

#ifdef __cplusplus
}
#endif

#endif /* TVRVELMORAD_H */
