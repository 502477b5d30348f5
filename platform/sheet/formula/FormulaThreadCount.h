#pragma once
// How many threads a calculation works on (Engine::SetThreads sets it): the
// book's files read their sheets on as many, without the engine's header.

namespace platform::sheet::formula {

unsigned CalculationThreads();

} // namespace platform::sheet::formula
