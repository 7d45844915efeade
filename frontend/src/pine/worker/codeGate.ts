// The one way code gets compiled in the worker. The engine turns a Pine script into a
// JavaScript function and compiles it with `new Function`; every such text passes this
// check first. It walks the generated code with its scopes and lets through only what the
// engine's own output is made of: names bound in the code itself or the engine's run
// context, never a global of the worker (Function, eval, self, postMessage, ...), no
// member that leads out of the Pine values (constructor, __proto__, the engine's
// internals), and none of the syntax a Pine script never needs (import(), this, classes,
// getters, tagged templates, ...). The compiled text runs in strict mode.

import { parse } from 'acorn';

type Node = { type: string; start: number; end: number; [key: string]: unknown };

export class CodeRefused extends Error {
  // The name or construct refused, as it stands in the script where it can be traced.
  readonly refused: string | null;
  constructor(message: string, refused: string | null) {
    super(message);
    this.refused = refused;
  }
}

// Globals the engine's output itself names (the loop guard's error, the undefined
// argument of its parameter calls); user code reaching them is checked apart.
const ENGINE_GLOBALS = new Set(['undefined', 'NaN', 'Infinity']);

// Members that lead from a value to the machinery of the language or the engine.
const DENIED_MEMBERS = new Set([
  'constructor',
  '__proto__',
  'prototype',
  '__defineGetter__',
  '__defineSetter__',
  '__lookupGetter__',
  '__lookupSetter__',
  'caller',
  'callee',
  'arguments',
  'apply',
  'bind',
  'call',
  'then',
  'captureStackTrace',
  'prepareStackTrace',
  'stackTraceLimit',
  'context',
  'toJSON',
  'valueOf',
  'toString',
]);

const ALLOWED_NODES = new Set([
  'Program',
  'ExpressionStatement',
  'BlockStatement',
  'EmptyStatement',
  'VariableDeclaration',
  'VariableDeclarator',
  'FunctionDeclaration',
  'FunctionExpression',
  'ArrowFunctionExpression',
  'ReturnStatement',
  'IfStatement',
  'ForStatement',
  'ForOfStatement',
  'WhileStatement',
  'DoWhileStatement',
  'BreakStatement',
  'ContinueStatement',
  'SwitchStatement',
  'SwitchCase',
  'ThrowStatement',
  'Identifier',
  'Literal',
  'TemplateLiteral',
  'TemplateElement',
  'ArrayExpression',
  'ObjectExpression',
  'Property',
  'SpreadElement',
  'RestElement',
  'ArrayPattern',
  'ObjectPattern',
  'AssignmentPattern',
  'AssignmentExpression',
  'UpdateExpression',
  'UnaryExpression',
  'BinaryExpression',
  'LogicalExpression',
  'ConditionalExpression',
  'CallExpression',
  'NewExpression',
  'MemberExpression',
  'ChainExpression',
  'AwaitExpression',
  'SequenceExpression',
]);

const WRAPPER = /^var _r = ([\s\S]*?)[\s;]*; return _r;$/;

interface Scope {
  names: Set<string>;
  fn: boolean;
}

const isNode = (v: unknown): v is Node => !!v && typeof v === 'object' && typeof (v as Node).type === 'string';

// Names a pattern binds.
function patternNames(p: Node, out: string[]): string[] {
  switch (p.type) {
    case 'Identifier':
      out.push(p.name as string);
      break;
    case 'ObjectPattern':
      for (const prop of p.properties as Node[]) patternNames(prop.type === 'RestElement' ? prop : (prop.value as Node), out);
      break;
    case 'ArrayPattern':
      for (const el of p.elements as (Node | null)[]) if (el) patternNames(el, out);
      break;
    case 'RestElement':
      patternNames(p.argument as Node, out);
      break;
    case 'AssignmentPattern':
      patternNames(p.left as Node, out);
      break;
    default:
      throw new CodeRefused(`不支持的写法（${p.type}）`, null);
  }
  return out;
}

// A chain of plain members down to an engine name ($, $$, $M_...): the engine's own access.
function engineChain(n: Node): boolean {
  let cur: Node = n;
  while (cur.type === 'MemberExpression' && !cur.computed) cur = cur.object as Node;
  return cur.type === 'Identifier' && (cur.name as string).startsWith('$');
}

// A text to put in at a place of the checked code.
export interface Insertion {
  at: number;
  text: string;
}

// The engine's own loop guard: `if (++__lgN > __maxLoops) throw ...` heading the body.
function guarded(body: Node): boolean {
  const first = body.type === 'BlockStatement' ? (body.body as Node[])[0] : null;
  if (!first || first.type !== 'IfStatement') return false;
  const test = first.test as Node;
  const left = test.left as Node | undefined;
  return (
    test.type === 'BinaryExpression' &&
    test.operator === '>' &&
    !!left &&
    left.type === 'UpdateExpression' &&
    left.operator === '++' &&
    isNode(left.argument) &&
    /^__lg\d+$/.test(left.argument.name as string) &&
    isNode(test.right) &&
    test.right.name === '__maxLoops'
  );
}

// Checks the code; answers the loop guards to put in where the engine left them out (loops
// used as values), so every loop stops at the limit.
export function checkGeneratedCode(code: string): Insertion[] {
  const insertions: Insertion[] = [];
  let valueLoops = 0;
  // The statement being visited straight from a statement list.
  let listed: Node | null = null;
  const ast = parse(code, { ecmaVersion: 2022, sourceType: 'script', allowReturnOutsideFunction: true }) as unknown as Node;
  const keys = new Set<string>();
  const collectKeys = (n: unknown) => {
    if (Array.isArray(n)) return n.forEach(collectKeys);
    if (!isNode(n)) return;
    if (n.type === 'Property' && !n.computed && isNode(n.key)) {
      const k = n.key.type === 'Identifier' ? (n.key.name as string) : String(n.key.value);
      keys.add(k);
    }
    for (const k in n) if (k !== 'type' && k !== 'start' && k !== 'end') collectKeys(n[k]);
  };
  collectKeys(ast);

  // Names the engine hands the script (`const {ta, math, ...} = $.pine`): never assigned over.
  const builtins = new Set<string>();
  const collectBuiltins = (n: unknown) => {
    if (Array.isArray(n)) return n.forEach(collectBuiltins);
    if (!isNode(n)) return;
    if (
      n.type === 'VariableDeclarator' &&
      isNode(n.id) &&
      n.id.type === 'ObjectPattern' &&
      isNode(n.init) &&
      n.init.type === 'MemberExpression' &&
      engineChain(n.init)
    ) {
      for (const name of patternNames(n.id, [])) builtins.add(name);
    }
    for (const k in n) if (k !== 'type' && k !== 'start' && k !== 'end') collectBuiltins(n[k]);
  };
  collectBuiltins(ast);
  const assignable = (target: Node) => {
    let cur = target;
    while (cur.type === 'MemberExpression') cur = cur.object as Node;
    if (target.type === 'MemberExpression' && cur.type === 'Identifier' && builtins.has(cur.name as string)) {
      throw new CodeRefused(`不允许修改内置对象 “${cur.name as string}”`, cur.name as string);
    }
  };

  const scopes: Scope[] = [];
  const bound = (name: string) => scopes.some((s) => s.names.has(name));
  const fnScope = () => {
    for (let i = scopes.length - 1; i >= 0; i--) if (scopes[i].fn) return scopes[i];
    return scopes[0];
  };

  const memberName = (name: string, object: Node) => {
    if (DENIED_MEMBERS.has(name) && !(name === 'call' && object.type === 'Identifier' && object.name === '$')) {
      throw new CodeRefused(`不允许访问成员 “${name}”`, name);
    }
    // The engine reads a callable built-in's plain value through `__value`.
    if (name === '__value' && object.type === 'Identifier') return;
    if (name.startsWith('_') && !engineChain(object) && !keys.has(name)) throw new CodeRefused(`不允许访问成员 “${name}”`, name);
  };
  const keyName = (name: string) => {
    if (DENIED_MEMBERS.has(name) || name === '__proto__') throw new CodeRefused(`不允许使用键名 “${name}”`, name);
  };

  // Declarations of a block (let, const, functions) and, for a function body, its vars.
  const declare = (body: Node[], scope: Scope) => {
    for (const st of body) {
      if (st.type === 'VariableDeclaration') {
        for (const d of st.declarations as Node[]) for (const n of patternNames(d.id as Node, [])) (st.kind === 'var' ? fnScope() : scope).names.add(n);
      } else if (st.type === 'FunctionDeclaration' && isNode(st.id)) {
        scope.names.add(st.id.name as string);
      }
    }
  };
  const hoistVars = (n: unknown, scope: Scope) => {
    if (Array.isArray(n)) return n.forEach((c) => hoistVars(c, scope));
    if (!isNode(n) || n.type.includes('Function')) return;
    if (n.type === 'VariableDeclaration' && n.kind === 'var') {
      for (const d of n.declarations as Node[]) for (const name of patternNames(d.id as Node, [])) scope.names.add(name);
    }
    for (const k in n) if (k !== 'type') hoistVars(n[k], scope);
  };

  const withScope = (names: string[], fn: boolean, body: () => void) => {
    scopes.push({ names: new Set(names), fn });
    try {
      body();
    } finally {
      scopes.pop();
    }
  };

  const visitFunction = (n: Node) => {
    if (n.generator) throw new CodeRefused('不支持的写法（generator）', null);
    const params: string[] = [];
    for (const p of n.params as Node[]) patternNames(p, params);
    if (params.includes('eval') || params.includes('arguments')) throw new CodeRefused('不允许的参数名', null);
    if (n.type === 'FunctionExpression' && isNode(n.id)) params.push(n.id.name as string);
    withScope(params, true, () => {
      const scope = scopes[scopes.length - 1];
      for (const p of n.params as Node[]) visitPattern(p);
      const body = n.body as Node;
      if (body.type === 'BlockStatement') {
        hoistVars(body.body, scope);
        declare(body.body as Node[], scope);
        for (const st of body.body as Node[]) {
          listed = st;
          visit(st);
        }
      } else {
        visit(body);
      }
    });
  };

  // Default values and computed keys inside patterns are expressions.
  const visitPattern = (p: Node) => {
    if (p.type === 'AssignmentPattern') {
      visitPattern(p.left as Node);
      visit(p.right as Node);
    } else if (p.type === 'ObjectPattern') {
      for (const prop of p.properties as Node[]) {
        if (prop.type === 'RestElement') visitPattern(prop.argument as Node);
        else {
          if (prop.computed) throw new CodeRefused('不支持的写法（computed key）', null);
          const k = prop.key as Node;
          keyName(k.type === 'Identifier' ? (k.name as string) : String(k.value));
          visitPattern(prop.value as Node);
        }
      }
    } else if (p.type === 'ArrayPattern') {
      for (const el of p.elements as (Node | null)[]) if (el) visitPattern(el);
    } else if (p.type === 'RestElement') {
      visitPattern(p.argument as Node);
    } else if (p.type === 'Identifier') {
      // Declared names are in scope by now; an assignment to any other would reach a global.
      const name = p.name as string;
      if (name === 'eval' || name === 'arguments' || !bound(name)) throw new CodeRefused(`未定义的名称 “${name}”`, name);
    } else {
      // Assignment targets: members and names are checked as expressions.
      visit(p);
    }
  };

  const block = (body: Node[], extra: string[] = []) =>
    withScope(extra, false, () => {
      declare(body, scopes[scopes.length - 1]);
      for (const st of body) {
        listed = st;
        visit(st);
      }
    });

  const guardLoop = (n: Node) => {
    const body = n.body as Node;
    if (guarded(body)) return;
    if (listed !== n || body.type !== 'BlockStatement' || !bound('__maxLoops')) throw new CodeRefused('不支持的写法（loop）', null);
    const k = valueLoops++;
    insertions.push({ at: n.start, text: `let $q$l${k} = 0; ` });
    insertions.push({ at: body.start + 1, text: ` if (++$q$l${k} > __maxLoops) throw new Error("Loop exceeded maximum iterations (__lgv${k})");` });
  };

  // A loop's head declares into a scope of its own, around the rest of the loop.
  const loop = (head: Node | null, rest: Node[]) =>
    withScope([], false, () => {
      if (head && head.type === 'VariableDeclaration') declare([head], scopes[scopes.length - 1]);
      visit(head);
      for (const part of rest) visit(part);
    });

  function visit(n: Node | null | undefined): void {
    if (!n) return;
    if (!ALLOWED_NODES.has(n.type)) throw new CodeRefused(`不支持的写法（${n.type}）`, null);
    switch (n.type) {
      case 'Program':
        return block(n.body as Node[]);
      case 'BlockStatement':
        return block(n.body as Node[]);
      case 'FunctionDeclaration':
      case 'FunctionExpression':
      case 'ArrowFunctionExpression':
        return visitFunction(n);
      case 'VariableDeclaration':
        for (const d of n.declarations as Node[]) {
          visitPattern(d.id as Node);
          visit(d.init as Node);
        }
        return;
      case 'WhileStatement':
      case 'DoWhileStatement':
        guardLoop(n);
        visit(n.test as Node);
        return visit(n.body as Node);
      case 'ForStatement':
        guardLoop(n);
        return loop(n.init as Node, [n.test as Node, n.update as Node, n.body as Node]);
      case 'ForOfStatement':
        guardLoop(n);
        return loop(n.left as Node, [n.right as Node, n.body as Node]);
      case 'SwitchStatement':
        // The cases share one block.
        visit(n.discriminant as Node);
        return withScope([], false, () => {
          declare(
            (n.cases as Node[]).flatMap((c) => c.consequent as Node[]),
            scopes[scopes.length - 1],
          );
          for (const c of n.cases as Node[]) {
            visit(c.test as Node);
            for (const st of c.consequent as Node[]) visit(st);
          }
        });
      case 'BreakStatement':
      case 'ContinueStatement':
        if (n.label) throw new CodeRefused('不支持的写法（label）', null);
        return;
      case 'ThrowStatement': {
        // Only the engine's loop guard throws.
        const arg = n.argument as Node;
        const ok =
          arg.type === 'NewExpression' &&
          isNode(arg.callee) &&
          arg.callee.type === 'Identifier' &&
          arg.callee.name === 'Error' &&
          (arg.arguments as Node[]).length === 1 &&
          (arg.arguments as Node[])[0].type === 'Literal' &&
          typeof (arg.arguments as Node[])[0].value === 'string';
        if (!ok) throw new CodeRefused('不支持的写法（throw）', null);
        return;
      }
      case 'NewExpression':
        throw new CodeRefused('不支持的写法（new）', null);
      case 'Identifier': {
        const name = n.name as string;
        if (name === 'eval' || name === 'arguments') throw new CodeRefused(`未定义的名称 “${name}”`, name);
        if (!bound(name) && !ENGINE_GLOBALS.has(name)) throw new CodeRefused(`未定义的名称 “${name}”`, name);
        return;
      }
      case 'Literal':
        if ('regex' in n || 'bigint' in n) throw new CodeRefused('不支持的写法（literal）', null);
        return;
      case 'MemberExpression': {
        visit(n.object as Node);
        const prop = n.property as Node;
        if (!n.computed) return memberName(prop.name as string, n.object as Node);
        if (prop.type === 'Literal' && (typeof prop.value === 'number' || typeof prop.value === 'string')) {
          return memberName(String(prop.value), n.object as Node);
        }
        throw new CodeRefused('不支持的写法（computed member）', null);
      }
      case 'Property': {
        if (n.kind !== 'init' || n.computed) throw new CodeRefused('不支持的写法（property）', null);
        const k = n.key as Node;
        keyName(k.type === 'Identifier' ? (k.name as string) : String(k.value));
        return visit(n.value as Node);
      }
      case 'AssignmentExpression':
        assignable(n.left as Node);
        visitPattern(n.left as Node);
        return visit(n.right as Node);
      case 'UpdateExpression':
        assignable(n.argument as Node);
        return visit(n.argument as Node);
      case 'UnaryExpression':
        if (n.operator === 'delete') throw new CodeRefused('不支持的写法（delete）', null);
        return visit(n.argument as Node);
      default:
        for (const k in n) {
          if (k === 'type' || k === 'start' || k === 'end') continue;
          const v = n[k];
          if (Array.isArray(v)) v.forEach((c) => isNode(c) && visit(c));
          else if (isNode(v)) visit(v);
        }
    }
  }

  visit(ast);
  return insertions;
}

export type FunctionMaker = (...args: string[]) => (...args: unknown[]) => unknown;

const REFUSED_COMPILE = '不允许在 Pine 脚本中编译代码';

// The function expression the engine wraps, when the text is exactly one.
function wrappedFunction(body: string): string | null {
  const m = WRAPPER.exec(body);
  if (!m) return null;
  const text = `(${m[1]})`;
  let program: Node;
  try {
    program = parse(text, { ecmaVersion: 2022, sourceType: 'script' }) as unknown as Node;
  } catch {
    return null;
  }
  const only = (program.body as Node[]).length === 1 ? (program.body as Node[])[0] : null;
  const fn = only && only.type === 'ExpressionStatement' ? (only.expression as Node) : null;
  if (!fn || !(fn.type === 'ArrowFunctionExpression' || fn.type === 'FunctionExpression')) return null;
  return text;
}

// A `Function` for the worker's global scope: it compiles only the engine's wrapped output
// (`var _r = <function>; return _r;`), once the check has passed, in strict mode.
export function gatedFunction(real: FunctionMaker): FunctionMaker {
  return function Function(...args: string[]) {
    const text = args.length === 2 && args[0] === '' && typeof args[1] === 'string' ? wrappedFunction(args[1]) : null;
    if (text === null) throw new CodeRefused(REFUSED_COMPILE, null);
    let guardedText = text;
    for (const ins of checkGeneratedCode(text).sort((a, b) => b.at - a.at)) guardedText = guardedText.slice(0, ins.at) + ins.text + guardedText.slice(ins.at);
    return real('', `"use strict";\nreturn ${guardedText};`);
  } as unknown as FunctionMaker;
}
