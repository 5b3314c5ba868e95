// Entry point of the desktop application.
#include "app/root/Application.h"

int main(int argc, char** argv) { return murmelvane::app::runApplication(argc, argv); }
