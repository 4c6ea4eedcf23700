#pragma once
// The parts of the soak run; each returns its figures.
#include "SoakCommon.h"

namespace soak {

QList<Figure> powerCut(const Limits &limits);
QList<Figure> fullDisk(const Limits &limits);
QList<Figure> hostileServers(const Limits &limits);
QList<Figure> busyHost(const Limits &limits);
QList<Figure> secrets(const Limits &limits);

} // namespace soak
