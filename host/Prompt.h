// The question about an existing file, asked on the terminal.
#pragma once

#include <string>

enum class EReply { YES, NO, ALL, NONE, QUIT };

// Asks "Overwrite PATH? [y]es, [n]o, [A]ll, [N]one, [q]uit" on standard
// error and reads the answer from standard input; the end of input or an
// interrupted read counts as quit.
EReply AskOverwrite(const std::string& path);
