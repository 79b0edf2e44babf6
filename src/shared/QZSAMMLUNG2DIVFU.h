#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The maker's shared routines that need no system: size texts, paths, byte
// decoding, logarithms and version texts.
namespace QZSAMMLUNG2DIVFU {

// A byte count as a short text with a binary unit: "512 Byte", "1 KB",
// "1,5 KB", "117,738 MB", "1024 TB". The count is divided by the largest of
// 2^40, 2^30, 2^20, 2^10 that it reaches and formatted with "0.###" under
// the regional settings; a trailing decimal separator is dropped, whatever
// character it is. Counts below 1024, zero, fractions and negatives included,
// take "Byte".
QString FormatSize(double bytes);

// The folder of the running executable as a Windows path ending in a
// backslash ("C:\Programme\Clustomat\"), asked anew at every call.
QString AppPath();

// `path` with a backslash appended unless its last character is one; an
// empty path gives "\".
QString AddBackslash(const QString& path);

// The whole file as a byte string, one element per byte. Returns an empty
// string, leaving `errorNumber` untouched, when FileExists finds no ordinary
// file there; errors of that test reach the caller. When opening or reading
// fails, stores the error number in `errorNumber` and returns what had been
// read: empty when the file could not be opened.
QByteArray ReadFileText(const QString& path, std::int32_t& errorNumber);

// The first four bytes of `text` as a little-endian signed 32-bit number
// (0xFF 0xFF 0xFF 0xFF gives -1); later bytes are ignored. Throws
// RuntimeError(5) when `text` holds fewer than four bytes.
std::int32_t BytesToLong(const QByteArray& text);

// `value` in upper-case hexadecimal (a negative value as its eight-digit
// two's complement), with zeros in front up to `width` digits; never cut.
QString HexPad(std::int32_t value, std::int32_t width);

// ln(value) / ln(base). Throws RuntimeError(5) for a value or base of zero
// or below, RuntimeError(11) for base 1.
double LogN(double value, double base);
// LogN(value, 2).
double Log2(double value);

// The program's version text. Bit 0x100 of `flags` shows the revision as a
// letter from revision 100 on (100 -> "a", 150 -> "b") and hides it below
// 100; clear, it shows ".revision". The low byte frames it: 0 gives
// " (V1.0.26)", 1 gives "1.0.26", anything else an empty text.
QString AppVersionText(std::int32_t flags);

// The same for a given version; AppVersionText passes the program's own.
QString VersionText(std::int32_t flags, int major, int minor, int revision);

// `whenTrue` when `flag` is non-zero, `whenFalse` otherwise.
QString IIfText(const QString& whenTrue, std::int32_t flag, const QString& whenFalse);

}  // namespace QZSAMMLUNG2DIVFU
