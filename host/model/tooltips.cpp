/*
 * Finds a tooltip's text by scanning kTooltipTexts for its id; null when none matches.
 */
#include "host/model/tooltips.h"

#include "framework/tooltip_ids.h"

namespace host {

const char* tooltip_text(uint32_t tooltip_id) {
    for (const TooltipText& tooltip : kTooltipTexts)
        if (tooltip.id == tooltip_id) return tooltip.text;
    return nullptr;
}

}  // namespace host
