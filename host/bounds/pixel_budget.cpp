/*
 * Turns pixel limits into refusal messages: image_over_budget tests one picture's sides and area,
 * and PixelAccount::charge adds to a running total only while it stays within the limit.
 */
#include "host/bounds/pixel_budget.h"

namespace host {

std::string image_over_budget(const std::string& what, int64_t width, int64_t height, int64_t side_limit,
                              int64_t pixel_limit) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0) return what + " of " + size + " has no pixels";
    // The sides are tested first, so width * height is computed only once both sides are within
    // side_limit.
    if (width > side_limit || height > side_limit || width * height > pixel_limit)
        return what + " of " + size + " is larger than the host allocates (" + std::to_string(side_limit) +
               " pixels a side, " + std::to_string(pixel_limit) + " pixels in all)";
    return {};
}

std::string PixelAccount::charge(int64_t pixels, const std::string& item) {
    if (pixels >= 0 && pixels <= limit_ - held_) {
        held_ += pixels;
        return {};
    }
    return item + " (" + std::to_string(pixels) + " pixels) would take " + what_ + " past its limit of " +
           std::to_string(limit_) + " pixels";
}

}  // namespace host
