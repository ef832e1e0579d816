#pragma once
// Every analytics event class, for code that pushes several kinds.
#include "app/services/TrackingEvent/AnalyticEvent.h"
#include "app/services/TrackingEvent/GameEvent.h"
#include "app/services/TrackingEvent/ImgEvents.h"
#include "app/services/TrackingEvent/LevelEvents.h"
#include "app/services/TrackingEvent/LevelInfoEvents.h"
#include "app/services/TrackingEvent/PushTracking.h"
