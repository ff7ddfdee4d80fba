#pragma once
// Hands files to the user's mail program as the attachments of a new
// message. On this system the desktop's mail composer is started through
// xdg-email with an argument vector (never a shell line); the composer
// then lets the user address and send the message.

#include <string>
#include <vector>

class CMapi
{
public:
    virtual ~CMapi() = default;
    // True only when the mail program was started and ended with code 0.
    // A missing program, a failed start, another exit code or an attachment
    // that does not exist give false and a line on standard error. Blocks
    // until the program ends.
    static bool SendMail(const std::string& noteText, const std::vector<std::string>& files);
    // The argument vector SendMail runs, the program name first.
    static std::vector<std::string> BuildArguments(const std::string& noteText, const std::vector<std::string>& files);
};
