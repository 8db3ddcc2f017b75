// Who a printer is, asked in one short conversation: its emulation, firmware
// version and serial number, with every wait bounded by the port's time-outs.
// A probe opens its own session, so probes of different printers run on
// different threads at once.
#pragma once

#include "core/PrinterSession.h"
#include "core/Result.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace pellum::fleet {

struct PrinterIdentity {
    // True when the printer answered the identity question.
    bool online = false;
    std::int32_t emulation = -1; // family code answered, -1 when none
    QString firmware;
    QString serial;
    // The key-value printer's own answer to the emulation question ("TSC",
    // "ZPL", "EPL"); empty for the other models.
    QString modelAnswer;
    // Why the printer is offline (open refused, no reply); code 0 when online.
    Failure error;
    QDateTime seenAt;           // when it answered (invalid when it did not)
    std::int64_t elapsedMs = 0; // how long the probe took
};

// The name of an emulation code: "ESC", "TSPL", "CPCL", "ZPL", "EPL", or the
// number for anything else; empty for -1.
QString EmulationName(std::int32_t emulation);

// Opens the target's port, asks who the printer is and closes the port.
// `target.model` decides the questions (key-value models are asked through
// the key-value protocol); an empty model is asked the block models'
// questions first and the key-value ones when those get no answer.
PrinterIdentity ProbePrinter(const PrinterTarget& target);

// Asks the identity questions of the session's model on its open TSPL
// connection; true when the printer answered (the version question).
bool AskIdentity(PrinterSession& session, PrinterIdentity* identity);

// How a printer's answers fit the model chosen for it.
enum class ModelFit {
    Fits,
    NoAnswer,        // it answers neither kind of identity question
    AnswersKeyValue, // a key-value printer, but the model is not one
    AnswersBlock,    // answers the block models' questions, but the model is key-value
    OtherEmulation,  // a single-language model that reports another language
};

// Asks the printer on the session's open TSPL connection who it is, as the
// session's model first and, when that gets no answer, as the other kind of
// model; says how the answers fit the model. `identity` gets what was found.
ModelFit CheckModelFit(PrinterSession& session, PrinterIdentity* identity);

// The library model name of a catalogue model (PrinterMap.ini), "Spruce" when
// it has none.
QString LibraryModelOf(const QString& model);

} // namespace pellum::fleet
