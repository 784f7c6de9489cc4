// The one road from the components' 8-bit strings to text on the screen.
#include "core/TextCodec.h"
#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

QString FromLocal(const std::string& s) {
  const std::u16string text = DecodeLocalText(s);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace brellow::qt
