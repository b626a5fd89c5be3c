/*
 * Builds the message both platforms' constructors throw when opening fails.
 */
#include "BmpFile.h"

std::string CannotOpenFileMessage(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}
