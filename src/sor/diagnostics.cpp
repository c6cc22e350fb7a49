#include "sor/diagnostics.h"

#include "log/log.h"

namespace sor {

namespace {

thread_local std::vector<std::string>* collecting = nullptr;

void keep(std::string_view text)
{
    if (collecting)
        collecting->emplace_back(text);
}

} // namespace

void warn(std::string_view text)
{
    logging::logLine(text);
    keep(text);
}

void note(std::string_view text)
{
    logging::plainLine(text);
    keep(text);
}

DiagnosticsCollector::DiagnosticsCollector(std::vector<std::string>& into) : previous_(collecting)
{
    collecting = &into;
}

DiagnosticsCollector::~DiagnosticsCollector()
{
    collecting = previous_;
}

} // namespace sor
