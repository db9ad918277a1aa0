#pragma once

class QObject;

// Every toolkit object is a Qt object: a Sender is the object whose event fired, and an owner
// frees what it owns. Named without Qt's headers, for the plain headers that only pass an
// owner on.
using TObject = QObject;
using TComponent = QObject;
