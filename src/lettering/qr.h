// QR code elements: the text a code carries, its module matrix and the 2D
// shape printed on a plate.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/kernel.h"

namespace kantholz::lettering {

// Every run of dark modules is drawn this much larger on each side, so that
// neighbouring runs overlap instead of touching along a seam.
inline constexpr double qrOverlap = 0.01;

// The fields of a QR element that decide its payload. Missing fields take
// the element's defaults (empty texts, security "WPA").
struct QrContent {
  std::string qrMode = "text";  // "wifi" or "text"
  std::optional<std::string> ssid = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  std::optional<std::string> security = std::nullopt;  // "WPA", "WEP" or "nopass"
  std::optional<std::string> qrText = std::nullopt;
};

// The network text that phones read from a guest Wi-Fi card:
// WIFI:T:<security>;S:<ssid>;P:<password>;; with \ ; , : " escaped by a
// backslash, and without the P field for an open ("nopass") network.
std::string wifiPayload(std::string_view ssid, std::string_view password, std::string_view security);
// The Wi-Fi text in "wifi" mode, otherwise the element's text.
std::string qrPayload(const QrContent& content);

// n × n modules, row 0 at the top, column 0 at the left; n = 17 + 4 × version.
struct QrMatrix {
  int size = 0;
  std::vector<std::uint8_t> modules;  // row by row, 1 = dark

  bool dark(int row, int column) const { return modules[row * size + column] != 0; }
  int version() const { return (size - 17) / 4; }
};

// Thrown when the text does not fit the largest code (version 40).
class QrTooLong : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encodes the UTF-8 bytes of `text` in one byte-mode segment at error
// correction level M, in the smallest version that holds them, with the mask
// of lowest penalty; text beyond ASCII is marked as UTF-8 (ECI 26) before
// it. Throws QrTooLong beyond version 40.
QrMatrix qrMatrix(std::string_view text);

// The dark modules as one shape of edge `size` (plus qrOverlap all round),
// its lower-left corner at (−qrOverlap, −qrOverlap), row 0 at the top.
geo::CrossSection qrShape(const QrMatrix& matrix, double size);

// The note for modules smaller than 0.8 mm (what a 0.4 mm nozzle prints
// well), or nothing.
std::optional<std::string> qrModuleNote(double size, int moduleCount);

// The note of a WPA network whose password is given but is not 8 to 63
// characters (or a key of 64 hexadecimal digits): phones cannot join with it.
inline constexpr std::string_view kQrWpaPasswordNote =
    "QR-Code: Ein WPA-Passwort hat 8 bis 63 Zeichen. Bitte das Passwort des WLANs eingeben.";
// The note of a WPA network without a password yet (the default card): its
// code encodes an empty password.
inline constexpr std::string_view kQrWpaNoPasswordNote =
    "QR-Code: Das WLAN-Passwort fehlt noch. Ohne Passwort kommt mit dem Code niemand ins Netz.";
std::optional<std::string> wpaPasswordNote(std::string_view password, std::string_view security);

// The note of a Wi-Fi code without a network name.
inline constexpr std::string_view kQrMissingSsidNote = "QR-Code: Bitte einen WLAN-Namen eingeben.";
// The note of a Wi-Fi code that needs a password and has none (it is never
// stored, so a reopened plate has none until it is entered again).
inline constexpr std::string_view kQrMissingPasswordNote =
    "QR-Code: Das WLAN-Passwort fehlt. Der Code ist unvollständig, bis du es neu eingibst.";

}  // namespace kantholz::lettering
