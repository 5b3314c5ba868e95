// Entry point of the command-line tool.
#include "cli/Entry.h"

int main(int argc, char** argv) { return murmelvane::cli::run(argc, argv); }
