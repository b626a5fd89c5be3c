/*
 * Walks the text one whole character at a time, comparing the pattern only where a character
 * starts.
 */
#include "AnsiText.h"

std::size_t FindAtCharacterBoundary(std::string_view text, std::string_view pattern,
                                    const TLeadBytePredicate& isLeadByte)
{
    for (std::size_t position = 0; position < text.size();) {
        if (text.compare(position, pattern.size(), pattern) == 0)
            return position;
        // A lead byte that ends the text counts as one byte, so position never passes text.size().
        const bool doubleByte = isLeadByte(static_cast<unsigned char>(text[position])) && position + 1 < text.size();
        position += doubleByte ? 2 : 1;
    }
    // Reached with an empty pattern only when text is empty too.
    return pattern.empty() ? 0 : std::string_view::npos;
}
