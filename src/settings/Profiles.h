// Settings profiles: a printer's settings kept as a plain text file that can
// be stored, compared with a printer and applied again.
//
// The file (UTF-8, LF line ends, one item a line):
//
//   # Pellum settings profile
//   format=1
//   model=PL-Nutmeg 200
//   window=T_frmParaSet_Nutmeg
//   firmware=V 1.2.5
//   serial=K420A6160031
//   saved=2026-12-13T04:30:00Z
//   block=78000000...            (block windows only: 256 bytes, 512 hex digits)
//   [settings]
//   cmbDensity=10                (control name = value as the window shows it)
//   ...
//   [identity]
//   txtIP1=192                   (fixed address, Bluetooth name and PIN)
//   ...
//   end=31                       (the number of setting lines above)
//
// Lines beginning with "#" are comments. The final "end" line counts the
// settings, so that a file cut short is refused rather than applied in part.
#pragma once

#include "core/Result.h"
#include "settings/WindowSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace pellum::settings {

constexpr int kProfileFormat = 1;
// Profiles are small; anything larger is no profile.
constexpr qint64 kProfileMaxBytes = 256 * 1024;

struct Profile {
    QString model;
    QString window;
    QString firmware;
    QString serial;
    QDateTime saved;
    std::optional<ParameterBlock> block;
    std::vector<NamedValue> settings; // identity settings included, in file order
};

// Failures of reading a profile (code::Ok with these message keys).
// "FormParaSet_Profile_Damaged": the file is no profile or is damaged (the
// detail names the line); "FormParaSet_Profile_Format": another format
// version.

// The profile of settings just read from a printer.
Profile MakeProfile(const WindowSettings& settings, const QString& firmware, const QString& serial,
                    const QDateTime& when);

QByteArray ProfileText(const Profile& profile);
Result<Profile> ParseProfile(const QByteArray& text);

// The file forms, through the program's checked file write and the capped
// read of a regular file.
Result<void> SaveProfile(const QString& path, const Profile& profile);
Result<Profile> LoadProfile(const QString& path);

// The firmware version text ("V 1.2.5", "1.00.12") as numbers for ordering;
// true when `a` is a newer version than `b` (unreadable versions never are).
bool FirmwareNewer(const QString& a, const QString& b);

// Reads the firmware version and serial number for the profile header (the
// identity questions of the printer's kind of protocol); empty texts when the
// printer does not say.
void ReadIdentity(PrinterSession& session, bool keyValue, QString* firmware, QString* serial);

} // namespace pellum::settings
