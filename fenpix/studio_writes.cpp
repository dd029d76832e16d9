#include "fenpix/studio.h"
void add_write_routes(studio&, httplib::Server&) {}
