// A protocol function's failure shown in the usual error box.
#pragma once

#include "core/Localization.h"
#include "core/Result.h"

namespace pellum::gui {

// True when the result is a success; otherwise its failure's text is shown
// in an error box and false returned.
template <class T> bool SucceededOrShown(const Result<T>& result) {
    if (!result)
        lang::ErrorBox(result.Error().Text());
    return result.Ok();
}

} // namespace pellum::gui
