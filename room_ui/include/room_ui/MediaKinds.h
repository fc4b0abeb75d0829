#pragma once

// The kinds a tile's media faces and its tool bar share.

// What a tile's video window tells the tile's tool bar about the member.
enum class MemberKind : int
{
    Student = 0, // the course's student uid
    Teacher = 1, // the course's teacher uid
    Other = 64,  // anyone else
};

// The star controls a tool bar shows.
enum class StarMode : int
{
    ReadOnly = -1, // the star picture, disabled, with the count
    None = 0,      // no star controls
    AddStar = 1,   // the add-star button with the count
};
