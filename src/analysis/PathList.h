#pragma once
namespace analysis { class PathList {}; }
