// Conversion between Windows code pages through UTF-16, over iconv. Code page numbers
// are mapped to iconv's names; a character that the target cannot hold, or a byte
// that is no character of the source, fails the conversion (no default character).
#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <new>
#include <string>

#include "common/strings.h"

namespace {

struct CodePageName {
  unsigned codePage;
  const char* iconvName;
};

const CodePageName kCodePages[] = {
    {437, "CP437"},         {737, "CP737"},         {775, "CP775"},         {850, "CP850"},
    {852, "CP852"},         {855, "CP855"},         {857, "CP857"},         {858, "CP858"},
    {860, "CP860"},         {861, "CP861"},         {862, "CP862"},         {863, "CP863"},
    {864, "CP864"},         {865, "CP865"},         {866, "CP866"},         {869, "CP869"},
    {874, "CP874"},         {932, "CP932"},         {936, "CP936"},         {949, "CP949"},
    {950, "CP950"},         {1250, "CP1250"},       {1251, "CP1251"},       {1252, "CP1252"},
    {1253, "CP1253"},       {1254, "CP1254"},       {1255, "CP1255"},       {1256, "CP1256"},
    {1257, "CP1257"},       {1258, "CP1258"},       {20127, "ASCII"},       {20866, "KOI8-R"},
    {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {54936, "GB18030"},     {65001, "UTF-8"},
};

const char* IconvName(unsigned codePage) {
  for (const CodePageName& c : kCodePages)
    if (c.codePage == codePage) return c.iconvName;
  return nullptr;
}

// Converts all of in from one iconv encoding to another into out; false when a
// character cannot be converted or the encodings are unknown.
bool Convert(const char* from, const char* to, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(in.size() * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t used = 0;
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = out->data() + used;
    size_t outLeft = out->size() - used;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    used = out->size() - outLeft;
    if (r == static_cast<size_t>(-1) && errno == E2BIG) {
      out->resize(out->size() * 2);
    } else if (r != 0) {
      // EILSEQ/EINVAL, or a character iconv replaced by its own substitute.
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  out->resize(used);
  return ok;
}

}  // namespace

size_t StrConvertCodePage(unsigned targetCodePage, char* dest, size_t size, unsigned sourceCodePage,
                          const char* src) {
  if (!src || !dest || size == 0) return 0;
  const char* from = IconvName(sourceCodePage);
  const char* to = IconvName(targetCodePage);
  try {
    std::string wide, converted;
    // The terminator goes through both steps, so it is counted in the result.
    if (from && to && Convert(from, "UTF-16LE", std::string(src, strlen(src) + 1), &wide) &&
        Convert("UTF-16LE", to, wide, &converted)) {
      StrLCopy(dest, converted.c_str(), size);
      return converted.size();
    }
  } catch (const std::bad_alloc&) {
  }
  dest[0] = 0;
  return 0;
}
