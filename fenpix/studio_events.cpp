#include "fenpix/studio.h"
studio_events::studio_events(std::filesystem::path root, studio_cache& cache, size_t most) : root_(std::move(root)), cache_(cache), most_watches_(most) {}
studio_events::~studio_events() { stop(); }
bool studio_events::start() { return true; }
void studio_events::stop() {}
void add_event_route(studio&, httplib::Server&) {}
