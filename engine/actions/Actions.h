// Every action of the engine, for code that runs actions.
#pragma once
#include "engine/actions/Action.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/Composite.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/IntervalActions.h"
#include "engine/actions/PercentageTarget.h"
#include "engine/actions/Tween.h"
