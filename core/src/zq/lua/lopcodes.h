// Instruction format and the opcodes of the Lua 5.3 virtual machine.
#pragma once

#include "zq/lua/lobject.h"

enum OpMode
{
    iABC,
    iABx,
    iAsBx,
    iAx
};

constexpr int SIZE_C = 9;
constexpr int SIZE_B = 9;
constexpr int SIZE_Bx = SIZE_C + SIZE_B;
constexpr int SIZE_A = 8;
constexpr int SIZE_Ax = SIZE_C + SIZE_B + SIZE_A;
constexpr int SIZE_OP = 6;
constexpr int POS_OP = 0;
constexpr int POS_A = POS_OP + SIZE_OP;
constexpr int POS_C = POS_A + SIZE_A;
constexpr int POS_B = POS_C + SIZE_C;
constexpr int POS_Bx = POS_C;
constexpr int POS_Ax = POS_A;

constexpr int MAXARG_Bx = (1 << SIZE_Bx) - 1;
constexpr int MAXARG_sBx = MAXARG_Bx >> 1;
constexpr int MAXARG_Ax = (1 << SIZE_Ax) - 1;
constexpr int MAXARG_A = (1 << SIZE_A) - 1;
constexpr int MAXARG_B = (1 << SIZE_B) - 1;
constexpr int MAXARG_C = (1 << SIZE_C) - 1;

inline Instruction MASK1(int n, int p)
{
    return (~((~(Instruction)0) << n)) << p;
}
inline Instruction MASK0(int n, int p)
{
    return ~MASK1(n, p);
}

enum OpCode
{
    OP_MOVE,
    OP_LOADK,
    OP_LOADKX,
    OP_LOADBOOL,
    OP_LOADNIL,
    OP_GETUPVAL,
    OP_GETTABUP,
    OP_GETTABLE,
    OP_SETTABUP,
    OP_SETUPVAL,
    OP_SETTABLE,
    OP_NEWTABLE,
    OP_SELF,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_MOD,
    OP_POW,
    OP_DIV,
    OP_IDIV,
    OP_BAND,
    OP_BOR,
    OP_BXOR,
    OP_SHL,
    OP_SHR,
    OP_UNM,
    OP_BNOT,
    OP_NOT,
    OP_LEN,
    OP_CONCAT,
    OP_JMP,
    OP_EQ,
    OP_LT,
    OP_LE,
    OP_TEST,
    OP_TESTSET,
    OP_CALL,
    OP_TAILCALL,
    OP_RETURN,
    OP_FORLOOP,
    OP_FORPREP,
    OP_TFORCALL,
    OP_TFORLOOP,
    OP_SETLIST,
    OP_CLOSURE,
    OP_VARARG,
    OP_EXTRAARG
};
constexpr int NUM_OPCODES = OP_EXTRAARG + 1;

inline OpCode GET_OPCODE(Instruction i)
{
    return (OpCode)((i >> POS_OP) & MASK1(SIZE_OP, 0));
}
inline void SET_OPCODE(Instruction& i, int o)
{
    i = (i & MASK0(SIZE_OP, POS_OP)) | (((Instruction)o << POS_OP) & MASK1(SIZE_OP, POS_OP));
}
inline int getarg(Instruction i, int pos, int size)
{
    return (int)((i >> pos) & MASK1(size, 0));
}
inline void setarg(Instruction& i, int v, int pos, int size)
{
    i = (i & MASK0(size, pos)) | (((Instruction)v << pos) & MASK1(size, pos));
}
inline int GETARG_A(Instruction i)
{
    return getarg(i, POS_A, SIZE_A);
}
inline int GETARG_B(Instruction i)
{
    return getarg(i, POS_B, SIZE_B);
}
inline int GETARG_C(Instruction i)
{
    return getarg(i, POS_C, SIZE_C);
}
inline int GETARG_Bx(Instruction i)
{
    return getarg(i, POS_Bx, SIZE_Bx);
}
inline int GETARG_Ax(Instruction i)
{
    return getarg(i, POS_Ax, SIZE_Ax);
}
inline int GETARG_sBx(Instruction i)
{
    return GETARG_Bx(i) - MAXARG_sBx;
}
inline void SETARG_A(Instruction& i, int v)
{
    setarg(i, v, POS_A, SIZE_A);
}
inline void SETARG_B(Instruction& i, int v)
{
    setarg(i, v, POS_B, SIZE_B);
}
inline void SETARG_C(Instruction& i, int v)
{
    setarg(i, v, POS_C, SIZE_C);
}
inline void SETARG_Bx(Instruction& i, int v)
{
    setarg(i, v, POS_Bx, SIZE_Bx);
}
inline void SETARG_sBx(Instruction& i, int v)
{
    SETARG_Bx(i, v + MAXARG_sBx);
}

inline Instruction CREATE_ABC(int o, int a, int b, int c)
{
    return ((Instruction)o << POS_OP) | ((Instruction)a << POS_A) | ((Instruction)b << POS_B) |
           ((Instruction)c << POS_C);
}
inline Instruction CREATE_ABx(int o, int a, int bc)
{
    return ((Instruction)o << POS_OP) | ((Instruction)a << POS_A) | ((Instruction)bc << POS_Bx);
}
inline Instruction CREATE_Ax(int o, int a)
{
    return ((Instruction)o << POS_OP) | ((Instruction)a << POS_Ax);
}

// RK operands: bit 8 set means a constant index.
constexpr int BITRK = 1 << (SIZE_B - 1);
constexpr int MAXINDEXRK = BITRK - 1;
inline bool ISK(int x)
{
    return (x & BITRK) != 0;
}
inline int INDEXK(int r)
{
    return r & ~BITRK;
}
inline int RKASK(int x)
{
    return x | BITRK;
}

constexpr int NO_REG = MAXARG_A;
constexpr int LFIELDS_PER_FLUSH = 50;

enum OpArgMask
{
    OpArgN,
    OpArgU,
    OpArgR,
    OpArgK
};

extern const lu_byte luaP_opmodes[NUM_OPCODES];
inline OpMode getOpMode(OpCode m)
{
    return (OpMode)(luaP_opmodes[m] & 3);
}
inline OpArgMask getBMode(OpCode m)
{
    return (OpArgMask)((luaP_opmodes[m] >> 4) & 3);
}
inline OpArgMask getCMode(OpCode m)
{
    return (OpArgMask)((luaP_opmodes[m] >> 2) & 3);
}
inline bool testAMode(OpCode m)
{
    return (luaP_opmodes[m] & (1 << 6)) != 0;
}
inline bool testTMode(OpCode m)
{
    return (luaP_opmodes[m] & (1 << 7)) != 0;
}
